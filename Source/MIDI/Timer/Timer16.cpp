// Circular event buffers and the sequencer lock.
#include "MIDI/Timer/Timer16.h"

#include "Threads/SyncObjects.h"

#include <new>

namespace bv {

// ---------------------------------------------------------------------------
// The lock.

namespace {

// Stores timed events in a ring that can be read forwards or backwards, and provides the
// process-wide lock that guards it. Puts write at head when running forwards and at tail when
// running backwards, and takes move a cursor between the two. A taken event is kept as bounded
// history, so a change of direction can replay it. The buffer functions hold the lock while they
// touch a buffer, directly or through a helper, and they may nest because the lock is recursive.
CCriticalSection& TheLock()
{
    // Initialised once even when threads race here. With no destructor run at exit, code running
    // during static destruction can still lock.
    static CCriticalSection* pLock = new CCriticalSection; // lives to process end
    return *pLock;
}

SequencerEvent* StepForward(const CircularEventBuffer* p, SequencerEvent* pSlot)
{
    ++pSlot;
    return pSlot == p->dataEnd ? p->dataBegin : pSlot;
}

SequencerEvent* StepBack(const CircularEventBuffer* p, SequencerEvent* pSlot)
{
    // dataEnd is one past the last slot, so the wrap must be tested before stepping down.
    return pSlot == p->dataBegin ? p->dataEnd - 1 : pSlot - 1;
}

// Direction 0 counts as backwards for the readers; PutEvent16 treats it separately.
bool Forwards(const CircularEventBuffer* p)
{
    return p->direction > 0;
}

// The slot a take would read, or null when the current direction is empty.
SequencerEvent* PeekSlot(const CircularEventBuffer* p)
{
    if (p->storedCount == 0)
        return nullptr;
    if (Forwards(p)) {
        if (p->forwardCount == 0)
            return nullptr;
        // The cursor rests on the last event taken, so the next one is a step beyond it. Before
        // the first take it is null and reading starts from tail, which names the free slot just
        // before the oldest event.
        return StepForward(p, p->cursor ? p->cursor : p->tail);
    }
    if (p->backwardCount == 0)
        return nullptr;
    return StepBack(p, p->cursor ? p->cursor : p->head);
}

// The slot that the last put in the current direction wrote.
SequencerEvent* LastPutSlot(const CircularEventBuffer* p)
{
    // head and tail name the next free slots, so the last write is one step back inside. The
    // counts cover untaken events only: once all are taken this answers null, even if history
    // remains.
    if (Forwards(p))
        return p->forwardCount == 0 ? nullptr : StepBack(p, p->head);
    return p->backwardCount == 0 ? nullptr : StepForward(p, p->tail);
}

} // namespace

int SequencerLock()
{
    // Each answer of 1 needs its own SequencerUnlock, nested calls included. SequencerGuard does
    // this pairing.
    return TheLock().Lock() ? 1 : 0;
}

void SequencerUnlock()
{
    TheLock().Unlock();
}

int SequencerTryLock()
{
    // Asks with a wait of zero, so callers must handle a 0 and unlock only after a 1.
    return TheLock().Lock(0) ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Buffers.

std::uint64_t AllocCircularBuffer16(std::uint32_t capacity)
{
    SequencerGuard guard;
    if (capacity == 0)
        return 0;
    auto* p = new (std::nothrow) CircularEventBuffer;
    if (!p)
        return 0;
    auto* pData = new (std::nothrow) SequencerEvent[capacity];
    if (!pData) {
        delete p;
        return 0;
    }
    p->capacity = capacity;
    p->dataBegin = pData;
    p->dataEnd = pData + capacity;
    // Equal head and tail mark the origin, which PutEvent16 tests for.
    p->head = p->tail = pData;
    // A quarter of the slots may hold untaken events and a third may hold history: 1200 slots give
    // 300 and 400. Below 4 slots the quota is 0, so puts are refused.
    p->fullThreshold = capacity / 4;
    p->historyLimit = capacity / 3;
    return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(p));
}

void FreeCircularBuffer16(std::uint64_t handle)
{
    SequencerGuard guard;
    CircularEventBuffer* p = BufferFromHandle(handle);
    if (!p)
        return;
    // Must come before the deletes, because the handle is the header's address and the tick would
    // otherwise keep a dangling one.
    ForgetPlayBuffer(handle);
    delete[] p->dataBegin;
    delete p;
}

void ClearCircularBuffer16(std::uint64_t handle)
{
    SequencerGuard guard;
    CircularEventBuffer* p = BufferFromHandle(handle);
    if (!p)
        return;
    // Direction, the pending flags and the taken-event backlog survive a clear; only the contents
    // and positions start afresh.
    p->overflow = 0;
    p->storedCount = 0;
    p->forwardCount = p->backwardCount = 0;
    p->head = p->tail = p->dataBegin;
    p->cursor = nullptr;
}

void PutEvent16(std::uint64_t handle, const SequencerEvent* pEvent)
{
    SequencerGuard guard;
    CircularEventBuffer* p = BufferFromHandle(handle);
    if (!p || !pEvent)
        return;
    p->overflow = 0;
    // Sampled before head moves, since the write below makes the two differ.
    const bool bAtOrigin = p->head == p->tail;
    if (p->storedCount >= p->capacity) {
        p->overflow = 1;
        return;
    }
    if (bAtOrigin || p->direction > 0) {
        if (p->forwardCount >= p->fullThreshold) {
            p->overflow = 1;
            return;
        }
        *p->head = *pEvent;
        p->head = StepForward(p, p->head);
        ++p->storedCount;
        ++p->forwardCount;
        // Only the first event goes on to be entered at tail too. A later forward put ends here.
        if (!bAtOrigin && p->direction >= 0)
            return;
    }
    // With direction 0, a put away from the origin stores nothing and leaves overflow at 0.
    if (!bAtOrigin && p->direction == 0)
        return;
    if (p->backwardCount >= p->fullThreshold) {
        p->overflow = 1;
        return;
    }
    // At the origin the event just written at head is the same slot that
    // tail names, so it counts in both directions.
    *p->tail = *pEvent;
    // After a first put into 8 slots, head is slot 1, tail is slot 7, both direction counts are 1
    // and storedCount is 2 for the single event.
    p->tail = StepBack(p, p->tail);
    ++p->storedCount;
    ++p->backwardCount;
}

std::uint16_t GetEvent16(std::uint64_t handle, SequencerEvent* pEvent)
{
    SequencerGuard guard;
    CircularEventBuffer* p = BufferFromHandle(handle);
    if (!p)
        return 0;
    SequencerEvent* pSlot = PeekSlot(p);
    if (!pSlot)
        return 0;
    // Moves even when pEvent is null, so such a call skips an event.
    p->cursor = pSlot;
    if (pEvent)
        *pEvent = *pSlot;
    if (Forwards(p)) {
        // The event changes sides rather than leaving, so storedCount stays the same. PeekSlot
        // answered null for a zero count, so the decrement cannot wrap.
        ++p->backwardCount;
        --p->forwardCount;
        // Drops the oldest history to free slots for new puts. With a limit of 400, the take that
        // brings the count to 401 moves tail up by one.
        while (p->backwardCount > p->historyLimit) {
            p->tail = StepForward(p, p->tail);
            --p->storedCount;
            --p->backwardCount;
        }
    } else {
        ++p->forwardCount;
        --p->backwardCount;
        while (p->forwardCount > p->historyLimit) {
            p->head = StepBack(p, p->head);
            --p->storedCount;
            --p->forwardCount;
        }
    }
    return 1;
}

bool PeekEvent16(std::uint64_t handle, SequencerEvent* pEvent)
{
    SequencerGuard guard;
    CircularEventBuffer* p = BufferFromHandle(handle);
    const SequencerEvent* pSlot = p ? PeekSlot(p) : nullptr;
    if (pSlot && pEvent)
        *pEvent = *pSlot;
    return pSlot != nullptr;
}

std::uint32_t GetNextTime16(std::uint64_t handle, SequencerEvent* pEvent)
{
    SequencerGuard guard;
    CircularEventBuffer* p = BufferFromHandle(handle);
    if (!p)
        return kNoNextTime;
    const SequencerEvent* pSlot = PeekSlot(p);
    if (!pSlot)
        return kNoNextTime;
    if (pEvent)
        *pEvent = *pSlot;
    // The answer is in milliseconds, while the time in the copied event stays in ticks.
    return static_cast<std::uint32_t>(SequencerTicksToMs(static_cast<std::int32_t>(pSlot->time)));
}

std::uint32_t GetLastPutTime16(std::uint64_t handle)
{
    SequencerGuard guard;
    CircularEventBuffer* p = BufferFromHandle(handle);
    if (!p)
        return 0;
    const SequencerEvent* pSlot = LastPutSlot(p);
    if (pSlot)
        return pSlot->time;
    // With nothing untaken, the answer is the starting extreme of the direction: 0 forwards, the
    // largest signed 32-bit value backwards. Unlike GetNextTime16, this function answers in ticks.
    return Forwards(p) ? 0u : 0x7FFFFFFFu;
}

SequencerEvent* GetLastPutEvent16(std::uint64_t handle, SequencerEvent* pEvent)
{
    SequencerGuard guard;
    CircularEventBuffer* p = BufferFromHandle(handle);
    if (!p || !pEvent)
        return nullptr;
    const SequencerEvent* pSlot = LastPutSlot(p);
    if (!pSlot)
        return nullptr;
    *pEvent = *pSlot;
    // Hands back the caller's own copy, which stays valid after the lock is released and the slot
    // is reused.
    return pEvent;
}

int IsBufEmpty16(std::uint64_t handle)
{
    SequencerGuard guard;
    CircularEventBuffer* p = BufferFromHandle(handle);
    // A null handle reads as empty here and as full in IsBufFull16, so callers neither take nor
    // put.
    if (!p)
        return 1;
    return (Forwards(p) ? p->forwardCount : p->backwardCount) == 0 ? 1 : 0;
}

int IsBufFull16(std::uint64_t handle)
{
    SequencerGuard guard;
    CircularEventBuffer* p = BufferFromHandle(handle);
    if (!p)
        return 1;
    // Full means the quarter quota that PutEvent16 enforces, not the whole ring: 100 slots are
    // full at 25 untaken events.
    return (Forwards(p) ? p->forwardCount : p->backwardCount) >= p->fullThreshold ? 1 : 0;
}

std::int32_t CBufGetDir16(std::uint64_t handle)
{
    SequencerGuard guard;
    CircularEventBuffer* p = BufferFromHandle(handle);
    return p ? p->direction : 0;
}

// Leaves the cursor where it is, so with A, B, C stored and B taken last, turning backwards reads
// A next.
void CBufSetDir16(std::uint64_t handle, std::int32_t direction)
{
    SequencerGuard guard;
    if (CircularEventBuffer* p = BufferFromHandle(handle))
        p->direction = direction;
}

void ChangeDir16(std::uint64_t handle)
{
    SequencerGuard guard;
    CircularEventBuffer* p = BufferFromHandle(handle);
    if (!p)
        return;
    // Takes one more event before turning, so that the last one delivered is replayed first. With
    // A, B, C stored and B taken last, the cursor moves to C and the next backward take reads B.
    // If nothing is left to take, only the direction changes.
    GetEvent16(handle, nullptr);
    p->direction = -p->direction;
}

namespace {

// The member pointer picks the flag, so the pending functions share one locked, null-checked
// access.
int PendingFlag(std::uint64_t handle, std::int32_t CircularEventBuffer::*pFlag)
{
    SequencerGuard guard;
    CircularEventBuffer* p = BufferFromHandle(handle);
    return p ? p->*pFlag : 0;
}

void SetPendingFlag(std::uint64_t handle, std::int32_t CircularEventBuffer::*pFlag, int value)
{
    SequencerGuard guard;
    if (CircularEventBuffer* p = BufferFromHandle(handle))
        p->*pFlag = value;
}

} // namespace

int IsPending_WM_BUFFEREMPTY16(std::uint64_t handle)
{
    return PendingFlag(handle, &CircularEventBuffer::pendingBufferEmpty);
}

int IsPending_WM_PERIOD16(std::uint64_t handle)
{
    return PendingFlag(handle, &CircularEventBuffer::pendingPeriod);
}

int IsPending_WM_TAKENEVENT16(std::uint64_t handle)
{
    return PendingFlag(handle, &CircularEventBuffer::pendingTakenEvent);
}

int IsPending_WM_INPUTEVENT16(std::uint64_t handle)
{
    return PendingFlag(handle, &CircularEventBuffer::pendingInputEvent);
}

void SetPending_WM_BUFFEREMPTY16(std::uint64_t handle, int value)
{
    SetPendingFlag(handle, &CircularEventBuffer::pendingBufferEmpty, value);
}

void SetPending_WM_PERIOD16(std::uint64_t handle, int value)
{
    SetPendingFlag(handle, &CircularEventBuffer::pendingPeriod, value);
}

void SetPending_WM_INPUTEVENT16(std::uint64_t handle, int value)
{
    SetPendingFlag(handle, &CircularEventBuffer::pendingInputEvent, value);
}

void SetPending_WM_TAKENEVENT16(std::uint64_t handle, int value)
{
    SequencerGuard guard;
    CircularEventBuffer* p = BufferFromHandle(handle);
    if (!p)
        return;
    if (value) {
        // The two limits give hysteresis: the 30th outstanding notice raises the flag, and it
        // stays up until the backlog is back down to 20. From 21 to 29 the flag keeps its earlier
        // value.
        if (++p->takenEventBacklog >= kTakenEventBacklogHigh)
            p->pendingTakenEvent = 1;
    } else {
        // Stops at zero, so surplus handled notices cannot offset later ones.
        if (p->takenEventBacklog > 0)
            --p->takenEventBacklog;
        if (p->takenEventBacklog <= kTakenEventBacklogLow)
            p->pendingTakenEvent = 0;
    }
}

} // namespace bv
