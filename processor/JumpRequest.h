// A jump request: where the read position goes, when, and whether the loop
// range the user chose last goes with it, handed from the message thread to
// the audio thread as one record.
//
// The record:
//   - destination: the read position playback moves to;
//   - when: `now` (at the end of the block: the block fades out, the next
//     fades in), `atSample` (when the read position reaches `at`: the segment
//     before fades out, the one after fades in) or `rangeOnly` (no jump: only
//     the range, at the end of the block). A jump on the next grid line is a
//     jump at a sample that the requester computes from the read position;
//   - withRange, rangeStart, rangeEnd: whether a loop range goes with the
//     request, and which: it becomes the loop range at the end of the block
//     in which the jump is made. The range travels inside the record, so it
//     is always the range that was current when the request was made;
//   - serial: numbers the requests in the order they were made (0: none).
//
// A later request replaces an earlier one whole, armed or not: an immediate
// jump disarms a jump waiting for its sample. A range that the audio thread
// has not taken up yet is therefore carried by every later request (the
// processor sees to that), so no request drops a range the window shows.
//
// Publication (one writer, the message thread; one reader, the audio
// thread): three slots. The writer fills the slot it owns, then swaps it
// with the middle slot in one atomic exchange that also marks the middle as
// fresh. The reader, seeing the mark, swaps its own slot with the middle in
// one exchange and reads the record it received. Values are written before
// the exchange that publishes them (release) and read after the exchange
// that hands them over (acquire); neither side ever touches a slot that the
// other may be using, so a request written while the audio thread reads an
// older one goes to the writer's own slot, and no record is ever torn.
// Nobody waits, locks or allocates; of several requests published between
// two takes, the reader gets the newest. The slots' fields are atomics
// (relaxed; the exchange orders them) like every value two threads share.
//
// Feedback to the writer: the audio thread marks each request it has
// carried out or dropped as settled; a thread that writes playback
// positions directly while playback is stopped first voids every request
// published so far, so that none of them acts later.
#pragma once

#include <atomic>
#include <cstdint>

struct JumpRequest
{
    enum class When : int32_t
    {
        rangeOnly,
        now,
        atSample
    };

    uint32_t serial = 0;
    When when = When::now;
    int32_t at = -1;
    int32_t destination = 0;
    bool withRange = false;
    int32_t rangeStart = 0;
    int32_t rangeEnd = 0;
};

class JumpRequestChannel
{
public:
    JumpRequestChannel() = default;

    // Message thread: gives the request the next serial, publishes it and
    // returns the serial.
    uint32_t publish (JumpRequest request) noexcept;
    // Message thread: the request published last (serial 0 before the first).
    const JumpRequest& lastPublished() const noexcept { return last; }

    // Any thread: request `serial` is neither settled nor void (false for 0).
    bool isPending (uint32_t serial) const noexcept;
    bool isVoid (uint32_t serial) const noexcept;
    // Any thread, while playback is stopped: every request published so far
    // is void; the audio thread will never carry one out.
    void voidAll() noexcept;

    // Audio thread: the newest request published since the last take, when
    // there is one that is not void.
    bool take (JumpRequest& out) noexcept;
    // Audio thread: request `serial` (and every earlier one) is carried out
    // or dropped.
    void settle (uint32_t serial) noexcept;

private:
    struct Slot
    {
        std::atomic<uint32_t> serial { 0 };
        std::atomic<int32_t> when { 0 };
        std::atomic<int32_t> at { -1 };
        std::atomic<int32_t> destination { 0 };
        std::atomic<bool> withRange { false };
        std::atomic<int32_t> rangeStart { 0 };
        std::atomic<int32_t> rangeEnd { 0 };

        void store (const JumpRequest& r) noexcept;
        JumpRequest load() const noexcept;
    };

    static constexpr uint32_t kIndexMask = 3;
    static constexpr uint32_t kFresh = 4;

    Slot slots[3];
    std::atomic<uint32_t> middle { 1 }; // index of the middle slot, | kFresh when it holds an untaken request
    uint32_t back = 2;                  // the writer's slot (message thread)
    uint32_t front = 0;                 // the reader's slot (audio thread)
    JumpRequest last;                   // message thread
    std::atomic<uint32_t> published { 0 }; // serial published last (written by the message thread)
    std::atomic<uint32_t> settled { 0 };   // written by the audio thread
    std::atomic<uint32_t> voided { 0 };    // requests up to this serial are void (any thread, by raising it)
};
