// Plays a song tick by tick without sound, timed as the free-running engine
// times it, to learn where it ends: on F00, or on first returning to an order
// position it has already played, whatever jumps led there.
#pragma once

#include <bitset>
#include <cstdint>

#include "chip/ChipRam.h"
#include "chip/Paula.h"
#include "engine/Replayer.h"
#include "song/Module.h"

namespace vk77 {

class SongWalk {
public:
    SongWalk(const Module& song, int32_t sampleRate, int64_t clock);

    // Plays the next tick; false when the song had ended before it.
    bool step();
    const Replayer& replayer() const { return replayer_; }
    // The sample on which the next tick falls.
    int64_t nextTickSample() const { return (units_ + clock_ - 1) / clock_; }

private:
    void enterPosition();

    Module song_;
    ChipRam chip_;
    Paula paula_;
    Replayer replayer_;
    int32_t sampleRate_;
    int64_t clock_;
    int64_t units_ = 0;  // the next tick's time, in 1/clock samples
    std::bitset<kMaxOrders> played_;
    bool repeated_ = false;  // the last tick started a position already played
    bool ended_ = false;
};

}  // namespace vk77
