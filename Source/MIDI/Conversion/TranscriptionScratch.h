// The private score a transcription writes its notation into before the
// measures are copied back into the real score. The score-document layer
// (the clipboard's hidden score) makes it; without a maker registered the
// transcription writes into the real measures directly.
#pragma once

#include <memory>

namespace bv {

class CStaff;
class EditTransaction;

class ITranscriptionScratchScore
{
public:
    virtual ~ITranscriptionScratchScore() = default;
    // The copy of the staff: its measures stand at the real staff's bar
    // indices.
    virtual CStaff* GetStaff() const = 0;
    // Edits of the private score; it keeps no undo history.
    virtual EditTransaction* GetTransaction() = 0;
};

// A copy of the staff, or null when none could be made.
using TranscriptionScratchMaker = std::unique_ptr<ITranscriptionScratchScore> (*)(CStaff* pStaff);

// Answers the maker that was set before.
TranscriptionScratchMaker SetTranscriptionScratchMaker(TranscriptionScratchMaker maker);
TranscriptionScratchMaker GetTranscriptionScratchMaker();

} // namespace bv
