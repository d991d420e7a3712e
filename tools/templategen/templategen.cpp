// Builds the ENF score templates of new scores from the system-template list
// and writes them into a folder, one file per template record (the record
// named "custom" has no file). Usage: bv_templategen <SysTempl.dat> <folder>
//
// Each score goes through the same path as a custom system of the New Score
// dialog (CScore::CreateFromTemplate without a template file), with these
// choices (see README.md beside this file):
// - 4 bars per system and as many systems as the record's systems per page
//   (variant 0), every bar in 4/4, each staff's key signature its
//   transposition (0 for most);
// - staff spacing from the first staff's size (tenths of a point), the gap
//   between staves from the first staff's distance and the gap between
//   systems from the last staff's distance;
// - a "T" record puts the tablature clef on every staff, a "P" record the
//   percussion clef; the others take the clef of each staff line;
// - the part is named after the file without ".tpl"; title and subtitle stay
//   empty (the New Score dialog gives them);
// - the document properties are written at their catalogue defaults.
#include "AfxGlobals.h"
#include "Document/Document.h"
#include "IO/Document/SystemTemplates.h"
#include "IO/DocumentProperties.h"
#include "MIDI/MidiInstrument.h"
#include "MIDI/MidiSeams.h"
#include "ResourceStrings.h"
#include "Score/Model/EditTransaction.h"
#include "Score/Model/EnfStream.h"
#include "Score/Model/Operation.h"
#include "Score/Model/PageFormat.h"
#include "Score/Model/Properties.h"
#include "Score/Model/Score.h"
#include "Score/Model/ScoreModelDocument.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QDir>
#include <QSettings>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

namespace {

using namespace bv;

constexpr int kBarsPerSystem = 4;
constexpr int kCustomSystemChoice = 13;

class GeneratorFrameworkDoc : public CDocument
{
};

// The smallest score document the score writer needs: properties, id
// counter, instrument list.
class GeneratorDocument : public IScoreModelDocument, public IOperationDocumentServices, public IMidiDocument
{
public:
    GeneratorDocument() : m_transaction(&m_doc, nullptr, &m_nCounter), m_instruments(this)
    {
        RegisterDocumentOptions(m_properties);
        m_properties.ResetAllToDefaults();
        SetScoreModelDocument(this);
        SetOperationDocumentServices(this);
        m_score = std::make_unique<CScore>();
        m_score->SetDocument(&m_doc);
    }
    ~GeneratorDocument() override
    {
        m_score.reset();
        SetOperationDocumentServices(nullptr);
        SetScoreModelDocument(nullptr);
    }

    UINT* GetObjectIdCounter(CDocument*) override { return &m_nCounter; }
    IPropertiesOwner* GetDocumentProperties(CDocument*) override { return &m_properties; }
    MidiInstrumentList* GetInstrumentList(CDocument*) override { return &m_instruments; }
    CDocument* GetFrameworkDocument(CBrevisto4Doc*) override { return nullptr; }
    IMidiDocument* GetMidiDocument(CDocument*) override { return this; }
    CScore* GetScore(CDocument*) override { return m_score.get(); }
    CMidi* GetMidi(CDocument*) override { return nullptr; }
    void OnEdit(CDocument*) override {}
    CDocument* GetFrameworkDocument() override { return &m_doc; }
    CMidi* GetMidi() override { return nullptr; }
    UINT* GetObjectIdCounter() override { return &m_nCounter; }
    EditTransaction* GetTransaction() override { return &m_transaction; }
    MidiInstrumentList* GetInstrumentList() override { return &m_instruments; }
    void UpdateMidiViews(int, CObject*) override {}
    bool HasTrackView() override { return false; }

    CScore& Score() { return *m_score; }
    CDocument* Document() { return &m_doc; }

private:
    GeneratorFrameworkDoc m_doc;
    UINT m_nCounter = 0;
    EditTransaction m_transaction;
    IPropertiesOwner m_properties;
    MidiInstrumentList m_instruments;
    std::unique_ptr<CScore> m_score;
};

// Hands the builder the staves of one record whatever index it asks for.
class OneRecordLibrary : public ISystemTemplateLibrary
{
public:
    OneRecordLibrary(const SystemTemplateLibrary& library, int nRecord) : m_library(library), m_nRecord(nRecord) {}
    int GetEntryCount() const override { return m_library.GetEntryCount(); }
    int FindByName(const CString& strName) const override { return m_library.FindByName(strName); }
    CString GetTemplatePath(int nIndex) const override { return m_library.GetTemplatePath(nIndex); }
    void GetStaff(SystemTemplate& record, std::vector<SystemTemplateStaff>& staves, int, int nVariant) const override
    {
        m_library.GetStaff(record, staves, m_nRecord, nVariant);
    }

private:
    const SystemTemplateLibrary& m_library;
    int m_nRecord;
};

bool WriteTemplate(const SystemTemplateLibrary& library, int nIndex, const QString& path)
{
    const SystemTemplateRecord* pRecord = library.GetRecord(nIndex);
    if (!pRecord || pRecord->staffCount < 1)
        return false;
    GeneratorDocument doc;
    NewScoreChoices choices;
    choices.templateIndex = kCustomSystemChoice;
    choices.tempoBeatUnit = 4;
    choices.tempoBpm = 120;
    SystemTemplate systemTemplate;
    QString name = QString::fromStdString(pRecord->file);
    name.chop(4);
    systemTemplate.name = CString(name);
    systemTemplate.kind = pRecord->name == "IDR_ST_SYSTEM_PIANO" ? 1 : 0;
    systemTemplate.clefFlag = 1;
    systemTemplate.heading0 = 1;
    systemTemplate.heading1 = 1;
    systemTemplate.lineSpacing = pRecord->staves[0].size[0];
    systemTemplate.staffGap = pRecord->staves[0].distance[0];
    systemTemplate.systemGap = pRecord->staves[static_cast<std::size_t>(pRecord->staffCount - 1)].distance[0];
    systemTemplate.barsPerLine = kBarsPerSystem;
    PageFormat format;
    PageFormatList formats;
    OneRecordLibrary one(library, nIndex);
    if (!doc.Score().CreateFromTemplate(doc.Document(), format, choices, systemTemplate, formats, one))
        return false;
    EnfStreamWriter writer{CString(path)};
    return doc.Score().WriteEnf(writer) && writer.SaveToFile();
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: bv_templategen <SysTempl.dat> <folder>\n");
        return 2;
    }
    // No profile of the user reaches the templates.
    QTemporaryDir profile;
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, profile.path());
    QCoreApplication::setOrganizationName(QStringLiteral("bv-templategen"));
    QCoreApplication::setApplicationName(QStringLiteral("bv-templategen"));
    bv::res::RegisterResourceStringTable();

    bv::SystemTemplateLibrary library;
    if (!library.Parse(bv::CString(argv[1])) || library.GetCount() == 0) {
        std::fprintf(stderr, "bv_templategen: cannot read %s\n", argv[1]);
        return 1;
    }
    const QString folder = QString::fromLocal8Bit(argv[2]);
    QDir().mkpath(folder);
    int nWritten = 0;
    for (int i = 0; i < library.GetCount(); ++i) {
        const bv::SystemTemplateRecord* pRecord = library.GetRecord(i);
        if (pRecord->file == "custom")
            continue;
        const QString path = folder + QStringLiteral("/") + QString::fromStdString(pRecord->file);
        if (!WriteTemplate(library, i, path)) {
            std::fprintf(stderr, "bv_templategen: cannot build %s\n", pRecord->file.c_str());
            return 1;
        }
        ++nWritten;
    }
    std::printf("bv_templategen: %d templates\n", nWritten);
    return 0;
}
