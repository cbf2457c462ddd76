// Destructive edits over a byte range of a slot's sample (cut, crop, reverse,
// fades, silence), worked on the 14-bit value of each byte pair so a 14-bit
// sample stays 14-bit.
#pragma once

#include <string>
#include <string_view>

#include "samples/SlotSample.h"

namespace vk77 {

struct SampleEdit {
    std::string message;        // empty on success
    bool changed = false;       // false also on success when there was nothing to do
    bool replacesData = false;  // cut and crop: a new sample, so the slot's slices start over
    SlotSample sample;          // the edited sample when changed
};

// `action` is "cut", "crop", "reverse", "fadeIn", "fadeOut" or "silence"; from
// and to are byte positions in either order (a non-finite one counts as 0).
SampleEdit editSample(const SlotSample& sample, std::string_view action, double from, double to);

}  // namespace vk77
