#include "chip/ChipRam.h"

#include <algorithm>

namespace vk77 {

void ChipRam::load(const Module& song) {
    std::copy_n(song.chip.begin(), std::min(song.chip.size(), chip.size()), chip.begin());
    std::copy_n(song.chipLo.begin(), std::min(song.chipLo.size(), chipLo.size()), chipLo.begin());
}

}  // namespace vk77
