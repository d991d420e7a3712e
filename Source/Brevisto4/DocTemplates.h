// The program's document templates: a template that knows several file
// extensions, the score template that can also make a score from one part of
// another, and the registration of the six templates.
#pragma once

#include "AfxTypes.h"
#include "Document/DocTemplate.h"

namespace bv {

class CBrevisto4Doc;
class CWinApp;

// Recognises a file by any extension of its filter field (';'-separated)
// and answers "already open" for a path that one of its documents has.
class CMultiExtDocTemplate : public CMultiDocTemplate
{
    DECLARE_DYNAMIC(CMultiExtDocTemplate)

public:
    CMultiExtDocTemplate(UINT nIDResource, CRuntimeClass* pDocClass, CRuntimeClass* pFrameClass,
                         CRuntimeClass* pViewClass);
    ~CMultiExtDocTemplate() override;

    // 5 with the document when one of this template's documents has exactly
    // this path (file names are case-sensitive), 4 when the extension is one
    // of the filter's, else 3.
    Confidence MatchDocType(LPCSTR lpszPathName, CDocument*& rpDocMatch) override;
};

// The score template.
class CBrevistoMultiDocTemplate : public CMultiExtDocTemplate
{
    DECLARE_DYNAMIC(CBrevistoMultiDocTemplate)

public:
    CBrevistoMultiDocTemplate(UINT nIDResource, CRuntimeClass* pDocClass, CRuntimeClass* pFrameClass,
                              CRuntimeClass* pViewClass);

    // A new score window filled from one part of the source score; null
    // (after message 61700) when the document or its frame cannot be made or
    // the part cannot be taken over; nothing is left behind then.
    CBrevisto4Doc* CreateDocumentFromPart(CBrevisto4Doc* pSource, int nPart);
};

// Template resource ids.
inline constexpr UINT kIdrScoreTemplate = 129;
inline constexpr UINT kIdrMidiTemplate = 20753;
inline constexpr UINT kIdrKaraokeTemplate = 271;
inline constexpr UINT kIdrImageTemplate = 130;

inline constexpr int kDocTemplateCount = 6;

// Creates the six templates in registration order (score, MIDI overview,
// piano roll, event list, karaoke, page image) and adds each to the
// application right after its creation. ppTemplates receives them in that
// order (null where none was made). FALSE when a template cannot be created;
// the ones made before stay registered.
BOOL CreateDocumentTemplates(CWinApp* pApp, CDocTemplate* ppTemplates[kDocTemplateCount]);

} // namespace bv
