// The factory synth instruments, written in the instruments' JSON form.
#pragma once

#include <array>
#include <string>

#include "song/SynthIns.h"

namespace vk77 {

struct SynthPreset {
    const char* group;
    const char* name;
    const char* json;
};

extern const std::array<SynthPreset, 40> kSynthPresets;

// The instrument a slot gets from "new": a square whose width sweeps down and
// back, through a slowly opening filter.
SynthIns newSynth();

// Preset `index` (0..39) read through the JSON form; false with "no such preset" outside the table.
bool synthPreset(int index, SynthIns& ins, std::string& error);

}  // namespace vk77
