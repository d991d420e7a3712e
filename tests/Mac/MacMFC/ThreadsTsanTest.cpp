// Several threads use framework try-blocks and shared strings at once; run
// under ThreadSanitizer (-DBV_TSAN=ON) this must stay free of races.
#include "AfxExceptions.h"
#include "AfxGlobals.h"
#include "AfxString.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace bv;

// Starts six threads that each nest one framework try-block inside another while copying one
// string, so the per-thread exception chain and the shared string buffer are exercised at the same
// time.
TEST(FrameworkThreads, TryBlocksAndStringsOnManyThreads)
{
    constexpr int kThreads = 6;
    constexpr int kRounds = 300;
    const CString shared("shared text");

    std::atomic<int> caught{0};
    std::atomic<int> wrongCause{0};
    std::atomic<int> leftOpen{0};
    std::atomic<int> badText{0};
    std::atomic<bool> go{false};

    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t) {
        // Each worker spins until go is set, so that all of them exist before the first round and
        // their rounds overlap.
        workers.emplace_back([&, t] {
            while (!go.load())
                std::this_thread::yield();
            for (int round = 0; round < kRounds; ++round) {
                CString copy = shared; // shares the buffer across threads
                // Yields causes 1 to 14 and never 0; thread 5 in round 10 gets 1 + 15 % 14 = 2.
                const int cause = 1 + (t + round) % 14;
                TRY
                {
                    TRY
                    {
                        AfxThrowFileException(cause, -1, copy.GetString());
                    }
                    CATCH(CFileException, e)
                    {
                        if (e->m_cause != cause)
                            ++wrongCause;
                        // Passes the same exception on to the outer block, which catches it by its
                        // base class; the downcast there holds because nothing else is thrown.
                        THROW_LAST();
                    }
                    END_CATCH
                }
                CATCH(CException, e)
                {
                    ++caught;
                    auto* fileError = static_cast<CFileException*>(e);
                    if (fileError->m_strFileName != shared)
                        ++badText;
                }
                END_CATCH
                copy += "!";
                // Appending must give this copy its own text and leave the shared one as it was,
                // which the last check confirms.
                if (copy != CString("shared text!"))
                    ++badText;
                // Once both blocks are closed, this thread's context must hold no link to them.
                if (*AfxGetExceptionContext() != nullptr)
                    ++leftOpen;
            }
        });
    }
    go.store(true);
    for (std::thread& worker : workers)
        worker.join();

    EXPECT_EQ(caught.load(), kThreads * kRounds);
    EXPECT_EQ(wrongCause.load(), 0);
    EXPECT_EQ(leftOpen.load(), 0);
    EXPECT_EQ(badText.load(), 0);
    EXPECT_STREQ(shared.GetString(), "shared text");
}
