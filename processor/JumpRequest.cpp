/*
 * Hands jump requests between two threads by swapping slot indices, while rising serial marks
 * record what became of them. Publishing trades the filled back slot for the middle one, and
 * taking trades the front slot for a fresh middle one. The three indices stay distinct, so each
 * slot has one owner at a time.
 */
#include "JumpRequest.h"

void JumpRequestChannel::Slot::store (const JumpRequest& r) noexcept
{
    serial.store (r.serial, std::memory_order_relaxed);
    when.store (static_cast<int32_t> (r.when), std::memory_order_relaxed);
    at.store (r.at, std::memory_order_relaxed);
    destination.store (r.destination, std::memory_order_relaxed);
    withRange.store (r.withRange, std::memory_order_relaxed);
    rangeStart.store (r.rangeStart, std::memory_order_relaxed);
    rangeEnd.store (r.rangeEnd, std::memory_order_relaxed);
}

JumpRequest JumpRequestChannel::Slot::load() const noexcept
{
    JumpRequest r;
    r.serial = serial.load (std::memory_order_relaxed);
    r.when = static_cast<JumpRequest::When> (when.load (std::memory_order_relaxed));
    r.at = at.load (std::memory_order_relaxed);
    r.destination = destination.load (std::memory_order_relaxed);
    r.withRange = withRange.load (std::memory_order_relaxed);
    r.rangeStart = rangeStart.load (std::memory_order_relaxed);
    r.rangeEnd = rangeEnd.load (std::memory_order_relaxed);
    return r;
}

uint32_t JumpRequestChannel::publish (JumpRequest request) noexcept
{
    request.serial = last.serial + 1;
    slots[back].store (request);
    // The first publish stores 2 | 4 = 6 and gets 1 back, so slot 1 is filled next. The mask
    // strips the fresh flag left by an untaken request.
    back = middle.exchange (back | kFresh, std::memory_order_acq_rel) & kIndexMask;
    last = request;
    published.store (request.serial, std::memory_order_release);
    return request.serial;
}

bool JumpRequestChannel::isVoid (uint32_t serial) const noexcept
{
    return serial <= voided.load (std::memory_order_acquire);
}

bool JumpRequestChannel::isPending (uint32_t serial) const noexcept
{
    return serial > settled.load (std::memory_order_acquire) && ! isVoid (serial);
}

void JumpRequestChannel::voidAll() noexcept
{
    // The message thread and the loader may both void; the mark only rises.
    const uint32_t through = published.load (std::memory_order_acquire);
    uint32_t current = voided.load (std::memory_order_relaxed);
    // A failed exchange reloads current, so the loop also ends when another caller has raised the
    // mark far enough.
    while (current < through && ! voided.compare_exchange_weak (current, through, std::memory_order_acq_rel))
    {
    }
}

bool JumpRequestChannel::take (JumpRequest& out) noexcept
{
    if ((middle.load (std::memory_order_acquire) & kFresh) == 0)
        return false;
    // Storing the bare index clears the fresh flag, so no request is taken twice.
    front = middle.exchange (front, std::memory_order_acq_rel) & kIndexMask;
    out = slots[front].load();
    // A void request is still consumed and copied to out.
    return ! isVoid (out.serial);
}

void JumpRequestChannel::settle (uint32_t serial) noexcept
{
    // Load and store need no exchange loop because one thread settles.
    if (serial > settled.load (std::memory_order_relaxed))
        settled.store (serial, std::memory_order_release);
}
