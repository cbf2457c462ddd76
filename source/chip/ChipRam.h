// The working chip memory the Paula voices read: a copy of the song's two
// planes that effects may change without touching the song.
#pragma once

#include <cstdint>
#include <vector>

#include "song/Module.h"

namespace vk77 {

struct ChipRam {
    std::vector<int8_t> chip = std::vector<int8_t>(kChipSize);    // 8-bit plane
    std::vector<int8_t> chipLo = std::vector<int8_t>(kChipSize);  // low plane of 14-bit samples
    uint32_t mask = kChipMask;                                    // every address wraps inside the 4 MiB

    // Copies both planes of `song`; never allocates, so it may run on the audio thread.
    void load(const Module& song);
    // Copies one slot's region (0-based) of both planes.
    void loadRegion(const Module& song, int slot);
};

}  // namespace vk77
