// A worker thread's own view of the palette's edit-mode word. While a
// thread holds an override, GetEditMode() and GetPaletteEditMode() answer on
// that thread the registered word with the override's clear bits removed
// and its set bits added; other threads and the word itself are untouched.
#pragma once

#include <cstdint>

namespace bv {

struct ThreadEditModeOverride
{
    bool active = false;
    std::uint32_t clearBits = 0;
    std::uint32_t setBits = 0;
};

// Answers the override it replaces (of the calling thread).
ThreadEditModeOverride SetThreadEditModeOverride(const ThreadEditModeOverride& value);
ThreadEditModeOverride GetThreadEditModeOverride();
// The word as the calling thread sees it.
std::uint32_t ApplyThreadEditModeOverride(std::uint32_t nMode);

// Holds an override for its lifetime and then puts the previous one back.
class ScopedThreadEditMode
{
public:
    ScopedThreadEditMode(std::uint32_t nClearBits, std::uint32_t nSetBits)
        : m_previous(SetThreadEditModeOverride({true, nClearBits, nSetBits}))
    {
    }
    ~ScopedThreadEditMode() { SetThreadEditModeOverride(m_previous); }
    ScopedThreadEditMode(const ScopedThreadEditMode&) = delete;
    ScopedThreadEditMode& operator=(const ScopedThreadEditMode&) = delete;

private:
    ThreadEditModeOverride m_previous;
};

} // namespace bv
