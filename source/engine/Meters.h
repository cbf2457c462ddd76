// What the engine publishes once per call for the window: position, levels,
// scopes and tempo, through a triple buffer that neither side waits on.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "song/Module.h"

namespace vk77 {

constexpr int kScopePoints = 128;  // every 8th sample of the last 1,024

struct Meters {
    bool playing = false;
    int32_t pos = 0;  // the row now playing
    int32_t pattern = 0;
    int32_t row = 0;
    int32_t tick = 0;
    int32_t speed = 6;
    std::array<float, kTracks> peaks{};  // largest magnitude since the last publication
    std::array<std::array<int8_t, kScopePoints>, kTracks> scope{};
    int64_t sampleClock = 0;  // samples since preparation
    bool patternSync = false;
    int32_t selected = 0;
    int32_t queued = -1;  // -1 none
    int32_t slice = -1;   // last slice played live, -1 none
    int32_t sliceHits = 0;
    double bpm = 125.0;
    int32_t lpb = 4;
};

// Three slots and a shared index word: the writer fills its back slot and
// swaps it in; bit 4 of the word tells the reader that the slot is new.
class MetersBuffer {
public:
    // Audio thread: the slot to fill, then publish().
    Meters& back() { return slots_[back_]; }
    void publish() { back_ = shared_.exchange(back_ | kFresh, std::memory_order_acq_rel) & 3; }

    // Message thread: the newest publication; false when nothing new came since the last read.
    bool read(Meters& out) {
        if ((shared_.load(std::memory_order_acquire) & kFresh) == 0) return false;
        front_ = shared_.exchange(front_, std::memory_order_acq_rel) & 3;
        out = slots_[front_];
        return true;
    }

private:
    static constexpr uint32_t kFresh = 4;
    std::array<Meters, 3> slots_{};
    uint32_t back_ = 0;
    uint32_t front_ = 1;
    std::atomic<uint32_t> shared_{2};
};

}  // namespace vk77
