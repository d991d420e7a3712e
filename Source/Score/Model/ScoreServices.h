// What reading, building and tidying a score needs of the subsystems above
// the model, each a small seam that the owner fills:
// - the progress dialog of the application shell (a runner registered by
//   the application; without one a job runs inline without progress);
// - the importers of old ENF files and of MusicXML (the score document's
//   file subsystem; without one such a file is refused);
// - the system templates of new scores (the score document's template
//   library, handed to CScore::CreateFromTemplate).
#pragma once

#include "AfxString.h"

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace bv {

class CDocument;
class CScore;
class EditTransaction;
class EnfObjectList;
class EnfStreamReader;

// The calls a job makes on the progress dialog that runs it.
class IScoreProgress
{
public:
    virtual ~IScoreProgress() = default;
    // Divides the current step into n parts.
    virtual void BeginSubRange(int nParts) = 0;
    virtual void Step(int nParts) = 0;
    // Back to the enclosing range.
    virtual void EndSubRange() = 0;
    virtual bool IsCancelled() const = 0;
};

using ScoreProgressJob = std::function<bool(IScoreProgress* pProgress)>;

// Runs a job behind a modal progress dialog showing the text; answers the
// job's result.
class IScoreProgressRunner
{
public:
    virtual ~IScoreProgressRunner() = default;
    virtual bool Run(const CString& strText, const ScoreProgressJob& job) = 0;
};

// Installs the runner (null removes it); answers the one it replaces.
IScoreProgressRunner* SetScoreProgressRunner(IScoreProgressRunner* pRunner);
IScoreProgressRunner* GetScoreProgressRunner();
// Through the registered runner, else the job inline with no progress.
bool RunScoreProgressJob(const CString& strText, const ScoreProgressJob& job);

// Reads a file of a version below 512 after its header: fills the object
// list with the objects it builds and the part ids in order.
using LegacyEnfImportHook = std::function<bool(EnfStreamReader& reader, CScore& score, EnfObjectList& objects,
                                               std::vector<std::uint32_t>& partIds)>;
// Answers the hook it replaces; an empty hook removes it.
LegacyEnfImportHook SetLegacyEnfImporter(LegacyEnfImportHook hook);
const LegacyEnfImportHook& GetLegacyEnfImporter();

// Imports a MusicXML file into the score inside the transaction, reporting
// to the progress object (null without one).
using MusicXmlImportHook = std::function<bool(CDocument* pDoc, CScore& score, EditTransaction& transaction,
                                              const CString& strPath, IScoreProgress* pProgress)>;
MusicXmlImportHook SetMusicXmlImporter(MusicXmlImportHook hook);
const MusicXmlImportHook& GetMusicXmlImporter();

constexpr int kSystemTemplateMaxStaves = 64;

// One staff of a system template.
struct SystemTemplateStaff
{
    std::uint8_t instrumentTemplate = 0;
    std::uint16_t bracketFlags = 0;
};

// The settings of a new score (filled by the New Score dialog) and the
// fields of a system template that building a part reads. Gaps and spacings
// are in tenths of a point.
struct SystemTemplate
{
    // The string resource of the default title, read into 15 bytes at most.
    static constexpr UINT kDefaultTitleId = 24613;
    static constexpr int kDefaultTitleBytes = 15;

    // Title "Untitled", insert-clefs flag and both heading flags 1, tempo
    // quarter = 120, staves as InitStaves leaves them.
    SystemTemplate()
    {
        if (text1.LoadString(kDefaultTitleId) && text1.GetLength() > kDefaultTitleBytes) {
            // Cut at a character boundary within the bytes.
            const char* psz = text1.GetString();
            int n = kDefaultTitleBytes;
            while (n > 0 && (static_cast<unsigned char>(psz[n]) & 0xC0) == 0x80)
                --n;
            text1 = text1.Left(n);
        }
        InitStaves();
    }
    // Every staff treble (1) with transposition 0.
    void InitStaves()
    {
        clefs.fill(1);
        keys.fill(0);
    }

    CString text1; // title
    CString text2; // composer
    std::int32_t kind = 0;
    std::int32_t clefFlag = 1;
    std::int32_t lineSpacing = 0;
    CString name;
    std::int32_t heading0 = 1;
    std::int32_t heading1 = 1;
    std::int32_t staffCount = 0;
    std::int32_t lineCount = 0;
    std::int32_t barsPerLine = 0;
    std::int32_t staffGap = 0;
    std::int32_t systemGap = 0;
    std::int32_t reserved = 0;
    // The default tempo of the dialog: beat unit, dots, beats per minute.
    std::int32_t tempoBeatUnit = 4;
    std::int32_t tempoDots = 0;
    std::int32_t tempoBpm = 120;
    std::array<std::int32_t, kSystemTemplateMaxStaves> clefs{};
    // Per staff the template's transposition, which the part builder sets
    // as the staff's key signature (negative flats, positive sharps).
    std::array<std::int32_t, kSystemTemplateMaxStaves> keys{};
};

// The option record of the "Unify Score" job, in its order.
struct UnifyOptions
{
    std::int32_t keySignatures = 0;
    std::int32_t timeSignatures = 0;
    std::int32_t clefs = 0;
    std::int32_t barSettings = 0;
    std::int32_t keysPerStaff = 0;
    std::int32_t reserved = 0;
    std::int32_t clefChoice = 0;
};

// The choices of a new score.
struct NewScoreChoices
{
    int templateIndex = 0;
    CString title;
    CString subtitle;
    std::int32_t tempoBeatUnit = 4;
    std::int32_t tempoDotted = 0;
    std::int32_t tempoBpm = 120;
    std::vector<SystemTemplateStaff> staves;
};

// The system templates of new scores; each entry names its score template.
class ISystemTemplateLibrary
{
public:
    virtual ~ISystemTemplateLibrary() = default;
    virtual int GetEntryCount() const = 0;
    // -1 when no entry has the name.
    virtual int FindByName(const CString& strName) const = 0;
    // The path of the entry's score template: ":/templates/" and its file
    // name (TemplateResourcePath).
    virtual CString GetTemplatePath(int nIndex) const = 0;
    // Fills the record and its staves from the entry (variant 1: the
    // alternative values).
    virtual void GetStaff(SystemTemplate& record, std::vector<SystemTemplateStaff>& staves, int nIndex,
                          int nVariant) const = 0;
};

// The whole-part operations that a later subsystem fills report each call
// by name here until then, so that the sequences calling them can be
// followed; nothing else happens in them.
using ForwardCallObserver = std::function<void(const char* pszName)>;
ForwardCallObserver SetForwardCallObserver(ForwardCallObserver observer);
void ReportForwardCall(const char* pszName);

// ":/templates/" followed by the file name.
CString TemplateResourcePath(const CString& strFileName);

} // namespace bv
