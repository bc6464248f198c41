// Where the time-stretcher's messages go. Rubber Band writes its warnings
// (for instance "window allocation required in realtime mode" while
// prepareToPlay walks it through the time ratios at an unusual rate) to
// standard error unless it is given a logger, and a plug-in must not write
// into its host's log. The messages are counted and dropped: they report
// nothing the processor acts on.
//
// Threading: the stretcher calls the log from whichever thread runs it, the
// audio thread included, so a message only advances an atomic counter.
#pragma once

#include <rubberband/RubberBandStretcher.h>

#include <atomic>
#include <cstdint>

class StretcherLog : public RubberBand::RubberBandStretcher::Logger
{
public:
    void log (const char*) override { note(); }
    void log (const char*, double) override { note(); }
    void log (const char*, double, double) override { note(); }

    // Messages received so far.
    uint32_t messageCount() const noexcept { return messages.load (std::memory_order_relaxed); }

private:
    void note() noexcept { messages.fetch_add (1, std::memory_order_relaxed); }

    std::atomic<uint32_t> messages { 0 };
};
