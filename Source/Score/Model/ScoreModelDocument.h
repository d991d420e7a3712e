// What the score model needs of its score document, which lives above it in
// the application: the document's object-id counter, its document
// properties and its MIDI instrument list. The score document registers the
// real one; without one a document has none of them.
#pragma once

#include "AfxTypes.h"

namespace bv {

class CBrevisto4Doc;
class CDocument;
class IMidiDocument;
class IPropertiesOwner;
class MidiInstrumentList;

class IScoreModelDocument
{
public:
    virtual ~IScoreModelDocument() = default;
    // The counter shared by every object of the document; incremented before use.
    virtual UINT* GetObjectIdCounter(CDocument* pDoc) = 0;
    virtual IPropertiesOwner* GetDocumentProperties(CDocument* pDoc) = 0;
    virtual MidiInstrumentList* GetInstrumentList(CDocument* pDoc) = 0;
    // The framework document of a score document (a reader names its
    // document by the score document's class).
    virtual CDocument* GetFrameworkDocument(CBrevisto4Doc* pDoc) = 0;
    // The document as the MIDI model sees it; the score document is one.
    virtual IMidiDocument* GetMidiDocument(CDocument* pDoc);
};

// Returns the one it replaces (null to remove).
IScoreModelDocument* SetScoreModelDocument(IScoreModelDocument* pServices);
IScoreModelDocument* GetScoreModelDocument();

// The answers of the registered services; null without services or document.
UINT* GetDocumentIdCounter(CDocument* pDoc);
IPropertiesOwner* GetDocumentPropertiesOf(CDocument* pDoc);
MidiInstrumentList* GetDocumentInstrumentList(CDocument* pDoc);
CDocument* GetFrameworkDocumentOf(CBrevisto4Doc* pDoc);
IMidiDocument* GetMidiDocumentOf(CDocument* pDoc);

} // namespace bv
