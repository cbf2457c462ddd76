// What a real Amiga running ProTracker plays differently from the song as
// this program plays it, and what the MOD export leaves out.
#pragma once

#include <string>
#include <vector>

#include "song/Module.h"

namespace vk77 {

// The report object {"safe":..,"issues":[..],"notes":[..]}. A 14-bit slot is an
// issue only while the board plays 14 bits (`fourteenBit`).
std::string ptSafeJson(const Module& song, bool fourteenBit);

// Patterns numPatterns..99 holding any non-empty cell: the MOD export drops
// them, so the project keeps them beside it.
std::vector<int> unorderedPatterns(const Module& song);

}  // namespace vk77
