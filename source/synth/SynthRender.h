// An instrument rendered into a plain 8-bit sample, so that a synth slot also
// plays (as a fixed note) where its voice is not run: in other trackers.
#pragma once

#include <cstdint>
#include <vector>

#include "song/SynthIns.h"

namespace vk77 {

struct SynthRender {
    std::vector<int8_t> data;  // even length, at most 65,534 bytes
    int32_t loopStart = 0;     // bytes
    int32_t loopLength = 2;    // bytes; 2: no loop
};

// The instrument playing ProTracker's C-3 (period 214) for its envelope's
// length, at the PAL rate of that period, with a loop of whole wave cycles
// when it still sounds at the end. `wavetable` is the sample its wavetable
// slot holds (`length` bytes), or null. The instrument's volume is left to
// the slot's header.
SynthRender renderSynth(const SynthIns& ins, const int8_t* wavetable, int32_t length);

}  // namespace vk77
