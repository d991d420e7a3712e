// A score document for the timing programs: its id counter, properties,
// instrument list and score, registered as the score model's document for
// its lifetime.
#pragma once

#include "MIDI/MidiInstrument.h"
#include "Score/Model/Properties.h"
#include "Score/Model/Score.h"
#include "Score/Model/ScoreModelDocument.h"

#include "Document/Document.h"

#include <memory>

namespace benchsupport {

class BenchFrameworkDoc : public bv::CDocument
{
};

class BenchDocument : public bv::IScoreModelDocument
{
public:
    // The options exist and this document is registered before the CScore is constructed, and the
    // score gets its framework document last.
    BenchDocument() : m_instruments(nullptr)
    {
        m_properties.CreateOptionSet(false);
        // The earlier registration is kept for the destructor, so two of these documents can be
        // alive at once if the later one is destroyed first, as happens with local variables of
        // one function.
        m_pOld = bv::SetScoreModelDocument(this);
        m_score = std::make_unique<bv::CScore>();
        m_score->SetDocument(&m_doc);
    }
    ~BenchDocument() override
    {
        // Reset by hand because members are destroyed only after this body: the score has to go
        // while this document is still the registered one.
        m_score.reset();
        bv::SetScoreModelDocument(m_pOld);
    }
    BenchDocument(const BenchDocument&) = delete;
    BenchDocument& operator=(const BenchDocument&) = delete;

    // This look-up and the next two answer for m_doc alone and give null for a different document.
    bv::UINT* GetObjectIdCounter(bv::CDocument* pDoc) override { return pDoc == &m_doc ? &m_nCounter : nullptr; }
    bv::IPropertiesOwner* GetDocumentProperties(bv::CDocument* pDoc) override
    {
        return pDoc == &m_doc ? &m_properties : nullptr;
    }
    bv::MidiInstrumentList* GetInstrumentList(bv::CDocument* pDoc) override
    {
        return pDoc == &m_doc ? &m_instruments : nullptr;
    }
    bv::CDocument* GetFrameworkDocument(bv::CBrevisto4Doc*) override { return nullptr; }

    bv::CScore& Score() { return *m_score; }
    bv::CDocument* Document() { return &m_doc; }
    bv::UINT& Counter() { return m_nCounter; }

private:
    BenchFrameworkDoc m_doc;
    bv::UINT m_nCounter = 0;
    bv::IPropertiesOwner m_properties;
    bv::MidiInstrumentList m_instruments;
    std::unique_ptr<bv::CScore> m_score;
    bv::IScoreModelDocument* m_pOld = nullptr;
};

} // namespace benchsupport
