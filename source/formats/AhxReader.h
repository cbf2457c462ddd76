// Reads the instruments (and their names) of AHX and HivelyTracker files:
// single-instrument files ("THXI", "HVLI") and whole songs ("THX", "HVL"),
// of which nothing else is used.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "song/SynthIns.h"

namespace vk77 {

struct AhxInstrument {
    SynthIns ins;          // active and sanitised
    std::string name;      // the stored bytes, at most 127; may be empty
    bool ringMod = false;  // a step uses effect 7 or 8, which this synth does not perform
};

// Empty on success with every instrument of the file in `out`, else the
// message, with `out` left as it was.
std::string readAhxInstruments(const uint8_t* bytes, size_t length, std::vector<AhxInstrument>& out);

}  // namespace vk77
