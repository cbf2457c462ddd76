// Slice starts derived from a slot's markers, snapped to 9xx steps or zero crossings.
#pragma once

#include <cstdint>

#include "song/SliceSet.h"

namespace vk77 {

// Recomputes startCount and starts from the markers of `set`; `data` is the
// slot's 8-bit sample of `length` bytes and may be null (no zero-crossing search).
void deriveStarts(SliceSet& set, const int8_t* data, int32_t length);

}  // namespace vk77
