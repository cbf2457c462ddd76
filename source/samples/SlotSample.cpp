/*
 * Copies a slot's header and its bytes out of chip memory, with the low plane only for 14-bit
 * slots.
 */
#include "samples/SlotSample.h"

#include <algorithm>

namespace vk77 {

SlotSample readSlot(const Module& song, int slot) {
    SlotSample sample;
    sample.header = song.samples[size_t(slot)];
    // The clamp keeps the copy inside this slot's region whatever length the header claims.
    const int32_t length = std::clamp(sample.header.length, 0, int32_t(kSlotRegion));
    const auto first = ptrdiff_t(slotAddress(slot));
    sample.data.assign(song.chip.begin() + first, song.chip.begin() + first + length);
    if (slotIs14Bit(song, slot))
        sample.low.assign(song.chipLo.begin() + first, song.chipLo.begin() + first + length);
    return sample;
}

bool hasLowPart(const std::vector<int8_t>& low) {
    return std::any_of(low.begin(), low.end(), [](int8_t b) { return b != 0; });
}

}  // namespace vk77
