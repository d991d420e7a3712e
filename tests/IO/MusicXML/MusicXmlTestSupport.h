// What the MusicXML import tests share: a score document with the files of
// one test, builders of small partwise documents and lookups into the
// imported part.
#pragma once

#include "IO/MusicXML_Import/MusicXmlImporter.h"

#include "IO/MusicXML_Import/XmlTree.h"

#include "Score/Chunks/DurationChunk.h"
#include "Score/Chunks/StemChunk.h"
#include "Score/Chunks/VerticalEventChunk.h"
#include "Score/Model/EditTransaction.h"
#include "Score/Model/EnfStream.h"
#include "Score/Model/Part.h"
#include "Score/Model/ScoreTestSupport.h"
#include "Score/Model/Staff.h"
#include "Score/Model/SystemManager.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace musicxmltest {

using bv::CMeasure;
using bv::MusicXmlImporter;

inline std::vector<bv::CMeasureChunk*> ChunksWithTag(CMeasure* pMeasure, const char* pszTag)
{
    std::vector<bv::CMeasureChunk*> chunks;
    for (bv::CMeasureChunk* pChunk : pMeasure->GetChunks()) {
        if (pChunk->GetTag() == bv::EnfTag(pszTag))
            chunks.push_back(pChunk);
    }
    return chunks;
}

inline std::vector<std::int32_t> Positions(const std::vector<bv::CMeasureChunk*>& chunks)
{
    std::vector<std::int32_t> positions;
    for (const bv::CMeasureChunk* pChunk : chunks)
        positions.push_back(pChunk->GetPosition());
    return positions;
}

// One score document, the files of one test and the importer's result.
class MusicXmlImportTest : public ::testing::Test
{
protected:
    std::string Write(const std::string& text)
    {
        const QString path = m_dir.filePath(QString("score%1.xml").arg(m_nFiles++));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.data(), static_cast<qint64>(text.size()));
        return path.toStdString();
    }

    bool Import(const std::string& text)
    {
        m_pImporter = std::make_unique<MusicXmlImporter>(m_doc.Score(), m_doc.Document(), nullptr);
        m_pTransaction = std::make_unique<bv::EditTransaction>(m_doc.Document(), nullptr, &m_doc.Counter());
        return m_pImporter->Import(*m_pTransaction, bv::CString(Write(text).c_str()));
    }

    // The finishing pass spaces the bars, which moves the events. To see
    // where the measure loop puts things, one more measure is imported
    // into the part of the last import (P1) after it: bar k of the answer.
    int ImportOneMoreMeasure(const std::string& measure)
    {
        bv::CBVXmlDocument document;
        if (!document.Load(bv::CString(Write("<measure>" + measure + "</measure>").c_str())) || !document.GetRoot())
            return -1;
        const int nBar = Grid()->GetSystemCount();
        return m_pImporter->ImportMeasure(*document.GetRoot(), nBar, 0) ? nBar : -1;
    }

    // The event positions of a measure as the measure loop left them.
    std::vector<std::int32_t> PositionsAsImported(const std::string& measure, int nStaff = 0)
    {
        const int nBar = ImportOneMoreMeasure(measure);
        EXPECT_GE(nBar, 0);
        return nBar < 0 ? std::vector<std::int32_t>{} : Positions(ChunksWithTag(Measure(nStaff, nBar), "vert"));
    }

    // The part of the last import.
    bv::CPart* Part()
    {
        const int n = m_doc.Score().GetPartCount();
        return n > 0 ? m_doc.Score().GetPart(n - 1) : nullptr;
    }
    bv::CSystemManager* Grid() { return Part()->GetManager(); }
    CMeasure* Measure(int nStaff, int nBar) { return Grid()->GetStaff(nStaff)->GetMeasure(nBar); }

    scoretest::TestScoreDocument m_doc;
    QTemporaryDir m_dir;
    int m_nFiles = 0;
    std::unique_ptr<MusicXmlImporter> m_pImporter;
    std::unique_ptr<bv::EditTransaction> m_pTransaction;
};

inline std::string Note(int nDuration, const std::string& extra = "")
{
    return "<note>" + extra + "<pitch><step>C</step><octave>4</octave></pitch><duration>" +
           std::to_string(nDuration) + "</duration></note>";
}

inline std::string Score(const std::string& partList, const std::string& parts)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE score-partwise PUBLIC \"-//Recordare//DTD MusicXML 4.0 Partwise//EN\" "
           "\"http://www.musicxml.org/dtds/partwise.dtd\">\n"
           "<score-partwise version=\"4.0\">\n<part-list>\n" +
           partList + "</part-list>\n" + parts + "</score-partwise>\n";
}

inline std::string ScorePart(const std::string& id, const std::string& extra = "")
{
    return "<score-part id=\"" + id + "\"><part-name>" + id + "</part-name>" + extra + "</score-part>\n";
}

// One part "P1" with the measures given.
inline std::string OnePart(const std::vector<std::string>& measures)
{
    std::string parts = "<part id=\"P1\">\n";
    for (const std::string& measure : measures)
        parts += "<measure>" + measure + "</measure>\n";
    return Score(ScorePart("P1"), parts + "</part>\n");
}

inline std::string Attributes(int nDivisions, int nBeats, int nBeatType, const std::string& extra = "")
{
    return "<attributes><divisions>" + std::to_string(nDivisions) + "</divisions><time><beats>" +
           std::to_string(nBeats) + "</beats><beat-type>" + std::to_string(nBeatType) + "</beat-type></time>" +
           extra + "<clef><sign>G</sign><line>2</line></clef></attributes>";
}

inline std::string Forward(int nDuration, int nVoice = 1)
{
    return "<forward><duration>" + std::to_string(nDuration) + "</duration><voice>" + std::to_string(nVoice) +
           "</voice></forward>";
}

inline std::vector<bv::CVerticalEventChunk*> Events(CMeasure* pMeasure)
{
    std::vector<bv::CVerticalEventChunk*> events;
    for (bv::CMeasureChunk* pChunk : ChunksWithTag(pMeasure, "vert"))
        events.push_back(static_cast<bv::CVerticalEventChunk*>(pChunk));
    return events;
}

// A pitched note: step and octave, duration, then anything else in order.
inline std::string Pitched(const char* step, int nOctave, int nDuration, const std::string& before = "",
                    const std::string& after = "")
{
    return "<note>" + before + "<pitch><step>" + step + "</step><octave>" + std::to_string(nOctave) +
           "</octave></pitch><duration>" + std::to_string(nDuration) + "</duration>" + after + "</note>";
}

inline std::vector<bv::CDurationChunk*> Voices(bv::CVerticalEventChunk* pEvent)
{
    std::vector<bv::CDurationChunk*> voices;
    for (int nSlot = 0; nSlot < 4; ++nSlot) {
        if (bv::CDurationChunk* pChunk = pEvent->GetVoiceChunk(nSlot))
            voices.push_back(pChunk);
    }
    return voices;
}

// The one stem or rest of a measure holding one event with one voice, or
// null.
inline bv::CDurationChunk* OnlyVoice(CMeasure* pMeasure)
{
    const std::vector<bv::CVerticalEventChunk*> events = Events(pMeasure);
    if (events.size() != 1)
        return nullptr;
    const std::vector<bv::CDurationChunk*> voices = Voices(events[0]);
    return voices.size() == 1 ? voices[0] : nullptr;
}

// The stems of the measure in event order.
inline std::vector<bv::CStemChunk*> Stems(CMeasure* pMeasure)
{
    std::vector<bv::CStemChunk*> stems;
    for (bv::CVerticalEventChunk* pEvent : Events(pMeasure)) {
        for (bv::CDurationChunk* pChunk : Voices(pEvent)) {
            if (auto* pStem = dynamic_cast<bv::CStemChunk*>(pChunk))
                stems.push_back(pStem);
        }
    }
    return stems;
}

template <typename T> inline std::vector<T*> LongElements(bv::CStaff* pStaff)
{
    std::vector<T*> found;
    for (bv::CLongChunkData* pData : pStaff->GetLongChunks()) {
        if (auto* p = dynamic_cast<T*>(pData))
            found.push_back(p);
    }
    return found;
}

} // namespace musicxmltest
