/*
 * Keeps one registered services object in a global pointer and sends each document question
 * through it, so score code never has to call the document class directly. The five free lookups
 * work alike: they test the document and the services first, then forward the call.
 */
#include "Score/Model/ScoreModelDocument.h"

#include "Document/Document.h"
#include "MIDI/MidiSeams.h"

namespace bv {

namespace scoremodeldoc {
// Borrowed, not owned: nothing here deletes it, so whoever registers an object must unregister it
// before destroying it.
IScoreModelDocument* g_pServices = nullptr;
} // namespace scoremodeldoc

IScoreModelDocument* SetScoreModelDocument(IScoreModelDocument* pServices)
{
    IScoreModelDocument* pOld = scoremodeldoc::g_pServices;
    scoremodeldoc::g_pServices = pServices;
    // Handing back the previous object lets a caller restore it later.
    return pOld;
}

IScoreModelDocument* GetScoreModelDocument()
{
    return scoremodeldoc::g_pServices;
}

IMidiDocument* IScoreModelDocument::GetMidiDocument(CDocument* pDoc)
{
    // A cross-cast at run time: a document that does not implement IMidiDocument gives null.
    return dynamic_cast<IMidiDocument*>(pDoc);
}

UINT* GetDocumentIdCounter(CDocument* pDoc)
{
    IScoreModelDocument* pServices = scoremodeldoc::g_pServices;
    return pDoc && pServices ? pServices->GetObjectIdCounter(pDoc) : nullptr;
}

IPropertiesOwner* GetDocumentPropertiesOf(CDocument* pDoc)
{
    IScoreModelDocument* pServices = scoremodeldoc::g_pServices;
    return pDoc && pServices ? pServices->GetDocumentProperties(pDoc) : nullptr;
}

MidiInstrumentList* GetDocumentInstrumentList(CDocument* pDoc)
{
    IScoreModelDocument* pServices = scoremodeldoc::g_pServices;
    return pDoc && pServices ? pServices->GetInstrumentList(pDoc) : nullptr;
}

CDocument* GetFrameworkDocumentOf(CBrevisto4Doc* pDoc)
{
    IScoreModelDocument* pServices = scoremodeldoc::g_pServices;
    return pDoc && pServices ? pServices->GetFrameworkDocument(pDoc) : nullptr;
}

IMidiDocument* GetMidiDocumentOf(CDocument* pDoc)
{
    IScoreModelDocument* pServices = scoremodeldoc::g_pServices;
    return pDoc && pServices ? pServices->GetMidiDocument(pDoc) : nullptr;
}

} // namespace bv
