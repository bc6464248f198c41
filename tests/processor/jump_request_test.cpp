// The jump request channel between its one writer (the message thread) and
// its one reader (the audio thread): the reader gets the newest request
// whole, never fields of two requests, and in the order they were made; a
// settled or void request is no longer pending.
#include "JumpRequest.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace
{
// Every field of request n follows from n, so a record pieced together from
// two requests shows.
JumpRequest numbered (uint32_t n)
{
    JumpRequest r;
    r.when = n % 3 == 0 ? JumpRequest::When::rangeOnly : (n % 3 == 1 ? JumpRequest::When::now : JumpRequest::When::atSample);
    r.at = (int32_t) (n * 5u);
    r.destination = (int32_t) (n * 7u);
    r.withRange = n % 2 == 0;
    r.rangeStart = (int32_t) (n * 11u);
    r.rangeEnd = (int32_t) (n * 13u);
    return r;
}

bool isWhole (const JumpRequest& r)
{
    JumpRequest expected = numbered (r.serial);
    return r.when == expected.when && r.at == expected.at && r.destination == expected.destination
           && r.withRange == expected.withRange && r.rangeStart == expected.rangeStart && r.rangeEnd == expected.rangeEnd;
}
} // namespace

TEST (JumpRequestChannel, TheReaderGetsTheNewestRequestOnce)
{
    JumpRequestChannel channel;
    JumpRequest taken;
    EXPECT_FALSE (channel.take (taken)) << "nothing published";
    EXPECT_EQ (channel.lastPublished().serial, 0u);

    for (uint32_t n = 1; n <= 3; ++n)
        EXPECT_EQ (channel.publish (numbered (n)), n);
    ASSERT_TRUE (channel.take (taken));
    EXPECT_EQ (taken.serial, 3u) << "a later request replaces the earlier ones";
    EXPECT_TRUE (isWhole (taken));
    EXPECT_FALSE (channel.take (taken)) << "taken once";

    // Past the three slots, round and round.
    for (uint32_t n = 4; n <= 20; ++n)
    {
        channel.publish (numbered (n));
        ASSERT_TRUE (channel.take (taken));
        EXPECT_EQ (taken.serial, n);
        EXPECT_TRUE (isWhole (taken));
    }
    EXPECT_EQ (channel.lastPublished().serial, 20u);
    EXPECT_TRUE (isWhole (channel.lastPublished()));
}

TEST (JumpRequestChannel, SettledAndVoidRequestsAreNoLongerPending)
{
    JumpRequestChannel channel;
    EXPECT_FALSE (channel.isPending (0));

    channel.publish (numbered (1));
    channel.publish (numbered (2));
    EXPECT_TRUE (channel.isPending (1));
    EXPECT_TRUE (channel.isPending (2));
    channel.settle (1);
    EXPECT_FALSE (channel.isPending (1));
    EXPECT_TRUE (channel.isPending (2));
    channel.settle (2);
    channel.settle (1); // never back
    EXPECT_FALSE (channel.isPending (2));

    // Void requests are never handed to the reader, and stay void.
    channel.publish (numbered (3));
    channel.publish (numbered (4));
    channel.voidAll();
    EXPECT_FALSE (channel.isPending (4));
    EXPECT_TRUE (channel.isVoid (3));
    JumpRequest taken;
    EXPECT_FALSE (channel.take (taken));
    channel.publish (numbered (5));
    EXPECT_TRUE (channel.isPending (5));
    ASSERT_TRUE (channel.take (taken));
    EXPECT_EQ (taken.serial, 5u);
}

// The writer publishes as fast as it can while the reader takes as fast as
// it can: every record the reader gets is whole and newer than the one
// before, and the last one arrives.
TEST (JumpRequestChannel, ARequestWrittenWhileTheReaderReadsIsNeverTorn)
{
    constexpr uint32_t kRequests = 200000;
    JumpRequestChannel channel;
    std::atomic<bool> done { false };
    std::atomic<uint32_t> torn { 0 }, outOfOrder { 0 }, takes { 0 };

    std::thread reader ([&] {
        uint32_t last = 0;
        JumpRequest r;
        while (last < kRequests && ! done.load())
        {
            if (! channel.take (r))
                continue;
            takes.fetch_add (1);
            if (! isWhole (r))
                torn.fetch_add (1);
            if (r.serial <= last)
                outOfOrder.fetch_add (1);
            last = r.serial;
            channel.settle (r.serial);
        }
    });

    for (uint32_t n = 1; n <= kRequests; ++n)
    {
        channel.publish (numbered (n));
        if (n % 64 == 0)
            std::this_thread::yield();
    }
    // The reader ends once it has the last request; a time limit only guards a hang.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds (60);
    while (channel.isPending (kRequests) && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::yield();
    done.store (true);
    reader.join();

    EXPECT_FALSE (channel.isPending (kRequests)) << "the last request arrived";
    EXPECT_GT (takes.load(), 1u);
    EXPECT_EQ (torn.load(), 0u);
    EXPECT_EQ (outOfOrder.load(), 0u);
}
