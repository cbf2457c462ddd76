#include "song/Module.h"

#include <algorithm>

namespace vk77 {

bool slotIs14Bit(const Module& song, int slot) {
    const auto first = song.chipLo.begin() + slotAddress(slot);
    const int32_t length = std::clamp(song.samples[slot].length, 0, int32_t(kSlotRegion));
    return std::any_of(first, first + length, [](int8_t b) { return b != 0; });
}

}  // namespace vk77
