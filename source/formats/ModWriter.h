// Writes a song as a standard four-track MOD image that any
// ProTracker-compatible tracker opens.
#pragma once

#include <cstdint>
#include <vector>

#include "song/Module.h"

namespace vk77 {

// Only the 8-bit plane and patterns 0..numPatterns-1 are written; the tag is
// "M!K!" above 64 patterns, else "M.K.", whatever the song came from.
std::vector<uint8_t> saveMod(const Module& song);

}  // namespace vk77
