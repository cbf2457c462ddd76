#include "chip/ChipRam.h"

#include <algorithm>

namespace vk77 {

ChipRam::ChipRam() {
    inverted_.reserve(kInversionJournal);
}

void ChipRam::load(const Module& song) {
    std::copy_n(song.chip.begin(), std::min(song.chip.size(), chip.size()), chip.begin());
    std::copy_n(song.chipLo.begin(), std::min(song.chipLo.size(), chipLo.size()), chipLo.begin());
    inverted_.clear();
    lost_ = false;
}

void ChipRam::loadRegion(const Module& song, int slot) {
    if (slot < 0 || slot >= kSlots) return;
    const auto at = long(slotAddress(slot));
    std::copy_n(song.chip.begin() + at, kSlotRegion, chip.begin() + at);
    std::copy_n(song.chipLo.begin() + at, kSlotRegion, chipLo.begin() + at);
}

void ChipRam::clearSynthWaves() {
    std::fill_n(chip.begin() + kSynthWaveAddress, kTracks * kSynthWaveBytes, int8_t(0));
}

void ChipRam::flip(uint32_t address) {
    chip[address] = int8_t(~chip[address]);
    chipLo[address] = int8_t(-chipLo[address]);
}

void ChipRam::invert(uint32_t address) {
    const uint32_t a = address & mask;
    flip(a);
    if (inverted_.size() < kInversionJournal) {
        inverted_.push_back(a);
    } else {
        lost_ = true;
    }
}

// A byte's inversions undo each other in pairs, in any order, so the state
// after `count` of them is the song's byte flipped by each of the first `count`.
void ChipRam::rewind(const Module& song, size_t count) {
    count = std::min(count, inverted_.size());
    if (lost_) {
        std::copy(song.chip.begin(), song.chip.end(), chip.begin());
        std::copy(song.chipLo.begin(), song.chipLo.end(), chipLo.begin());
        lost_ = false;
    } else {
        for (const uint32_t a : inverted_) {
            chip[a] = song.chip[a];
            chipLo[a] = song.chipLo[a];
        }
    }
    inverted_.resize(count);
    for (const uint32_t a : inverted_) flip(a);
}

}  // namespace vk77
