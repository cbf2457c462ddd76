/*
 * Puts a song back to its defaults in place and reports whether a slot holds any non-zero
 * low-plane byte, which marks it as 14-bit sample data.
 */
#include "song/Module.h"

#include <algorithm>

namespace vk77 {

void clearSong(Module& song) {
    song.name.clear();
    song.samples.fill(SampleHdr{});
    song.synths.fill(SynthIns{});
    song.slices.fill(SliceSet{});
    song.sliceKeys = -1;
    song.songLength = 1;
    song.orders.fill(0);
    song.numPatterns = 1;
    song.patterns.assign(size_t(kMaxPatterns) * kCellsPerPattern, Note{});
    song.chip.assign(kChipSize, 0);
    song.chipLo.assign(kChipSize, 0);
    song.tag = "M.K.";
}

bool slotIs14Bit(const Module& song, int slot) {
    const auto first = song.chipLo.begin() + slotAddress(slot);
    // Clamping keeps the scan inside the slot's own region, and a length of 0 or below returns
    // false.
    const int32_t length = std::clamp(song.samples[slot].length, 0, int32_t(kSlotRegion));
    return std::any_of(first, first + length, [](int8_t b) { return b != 0; });
}

}  // namespace vk77
