/*
 * Connects the MIDI file reader and writer to the document's seams. Registration stores two
 * functions: one wraps a new reader for each path behind the interface, the other makes a writer
 * for each call and picks notated or played times.
 */
#include "IO/Document/MidiFileServices.h"

#include "IO/Document/DocumentSeams.h"
#include "MIDI/MidiFileReader.h"
#include "MIDI/MidiFileWriter.h"
#include "MIDI/MidiTrackEvent.h"

#include <memory>

namespace bv {

namespace {

class DocumentMidiFileReader : public IMidiFileReader
{
public:
    explicit DocumentMidiFileReader(const CString& strPath) : m_reader(strPath) {}
    bool Read(CMidi& midi) override { return m_reader.Read(midi); }
    CString GetErrorText() const override { return m_reader.GetErrorText(); }
    // The failure offset is simply where the reader stands when asked, so ask right after Read
    // fails.
    int GetErrorOffset() const override { return m_reader.GetPosition(); }

private:
    MidiFileReader m_reader;
};

} // namespace

void RegisterMidiFileServices()
{
    SetMidiFileReaderFactory([](const CString& strPath) -> std::unique_ptr<IMidiFileReader> {
        return std::make_unique<DocumentMidiFileReader>(strPath);
    });
    SetMidiFileWriter([](CMidi& midi, bool bNotationForm, const CString& strPath) {
        MidiFileWriter writer(midi);
        return writer.Write(bNotationForm ? MIDI_MODE_NOTATED : MIDI_MODE_PLAYED, strPath);
    });
}

} // namespace bv
