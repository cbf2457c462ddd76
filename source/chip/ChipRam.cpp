/*
 * Keeps a working copy of the song's two chip planes together with a journal of inverted
 * addresses, so the bytes can be rebuilt for any earlier count of inversions without copying all
 * of memory. invert either follows the journal or records a new entry. rewind restores the touched
 * bytes from the song and replays a prefix of the journal. hold steps back to a prefix and then
 * lets through only the inversions that repeat the journal, until release replays up to where
 * playback stood.
 */
#include "chip/ChipRam.h"

#include <algorithm>

namespace vk77 {

ChipRam::ChipRam() {
    // Reserving the full capacity here means push_back in invert never reallocates, because invert
    // never lets the journal grow past kInversionJournal.
    journal_.reserve(kInversionJournal);
}

void ChipRam::load(const Module& song) {
    std::copy_n(song.chip.begin(), std::min(song.chip.size(), chip.size()), chip.begin());
    std::copy_n(song.chipLo.begin(), std::min(song.chipLo.size(), chipLo.size()), chipLo.begin());
    journal_.clear();
    carried_ = 0;
    lost_ = false;
    offJournal_ = false;
}

void ChipRam::loadRegion(const Module& song, int slot) {
    if (slot < 0 || slot >= kSlots) return;
    const auto at = long(slotAddress(slot));
    std::copy_n(song.chip.begin() + at, kSlotRegion, chip.begin() + at);
    std::copy_n(song.chipLo.begin() + at, kSlotRegion, chipLo.begin() + at);
    // The region's bytes may now differ from what the carried journal says, so hold refuses until
    // a rewind or load brings them back in line. Without carried inversions, nothing is out of
    // step.
    offJournal_ = offJournal_ || carried_ > 0;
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
    if (held_) {
        // While held, only the exact next entry below heldFrom_ is applied. Anything else leaves
        // the bytes alone, so release can still replay playback's entries over them.
        if (carried_ < heldFrom_ && journal_[carried_] == a) {
            flip(a);
            ++carried_;
        } else {
            strayed_ = true;
        }
        return;
    }
    flip(a);
    // After a rewind the bytes replay the journal in order, so a matching address only advances
    // carried_. A different address cuts off the remainder, which no longer describes what comes
    // next.
    if (carried_ < journal_.size()) {
        if (journal_[carried_] == a) {
            ++carried_;
            return;
        }
        journal_.resize(carried_);
    }
    if (journal_.size() < kInversionJournal) {
        journal_.push_back(a);
        ++carried_;
    } else {
        // The byte is already flipped but unrecorded, so only rewind's whole-plane copy can
        // restore it.
        lost_ = true;
    }
}

// A byte's inversions undo each other in pairs, in any order, so the state
// after `count` of them is the song's byte flipped by each of the first `count`.
void ChipRam::rewind(const Module& song, size_t count) {
    if (lost_) {
        std::copy(song.chip.begin(), song.chip.end(), chip.begin());
        std::copy(song.chipLo.begin(), song.chipLo.end(), chipLo.begin());
        lost_ = false;
    } else {
        for (size_t k = 0; k < carried_; ++k) {
            const uint32_t a = journal_[k];
            chip[a] = song.chip[a];
            chipLo[a] = song.chipLo[a];
        }
    }
    // Example: with 10 entries and count 4, the touched bytes are reset to the song's, then
    // entries 0 to 3 are flipped again.
    carried_ = std::min(count, journal_.size());
    for (size_t k = 0; k < carried_; ++k) flip(journal_[k]);
    offJournal_ = false;
}

bool ChipRam::hold(size_t count) {
    if (lost_ || offJournal_ || count > carried_) return false;
    held_ = true;
    strayed_ = false;
    heldFrom_ = carried_;
    while (carried_ > count) flip(journal_[--carried_]);
    return true;
}

void ChipRam::release() {
    if (!held_) return;
    held_ = false;
    while (carried_ < heldFrom_) flip(journal_[carried_++]);
}

}  // namespace vk77
