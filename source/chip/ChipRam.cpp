#include "chip/ChipRam.h"

#include <algorithm>

namespace vk77 {

void ChipRam::load(const Module& song) {
    std::copy_n(song.chip.begin(), std::min(song.chip.size(), chip.size()), chip.begin());
    std::copy_n(song.chipLo.begin(), std::min(song.chipLo.size(), chipLo.size()), chipLo.begin());
}

void ChipRam::loadRegion(const Module& song, int slot) {
    if (slot < 0 || slot >= kSlots) return;
    const auto at = long(slotAddress(slot));
    std::copy_n(song.chip.begin() + at, kSlotRegion, chip.begin() + at);
    std::copy_n(song.chipLo.begin() + at, kSlotRegion, chipLo.begin() + at);
}

}  // namespace vk77
