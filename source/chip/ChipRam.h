// The working chip memory the Paula voices read: a copy of the song's two
// planes that effects may change without touching the song.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "song/Module.h"

namespace vk77 {

constexpr size_t kInversionJournal = size_t(1) << 18;  // inversions remembered from one load on

struct ChipRam {
    std::vector<int8_t> chip = std::vector<int8_t>(kChipSize);    // 8-bit plane
    std::vector<int8_t> chipLo = std::vector<int8_t>(kChipSize);  // low plane of 14-bit samples
    uint32_t mask = kChipMask;                                    // every address wraps inside the 4 MiB

    ChipRam();

    // Copies both planes of `song` and forgets every inversion; never
    // allocates, so it may run on the audio thread.
    void load(const Module& song);
    // Copies one slot's region (0-based) of both planes.
    void loadRegion(const Module& song, int slot);
    // Silences the four tracks' synth wave buffers.
    void clearSynthWaves();

    // The invert loop's change to one byte: the 8-bit plane's bits flipped,
    // the low plane negated.
    void invert(uint32_t address);
    // How many of the journal's inversions the bytes now carry.
    size_t inversions() const { return carried_; }
    // The bytes carry inversions the full journal has no room for, so no
    // count of them says what the bytes are.
    bool journalLost() const { return lost_; }
    // The bytes as the song has them after the journal's first `count`
    // inversions: only the bytes the invert loop changed are touched, unless
    // more changed than the journal holds. The journal itself stays, so that
    // playing the same ticks again follows it.
    void rewind(const Module& song, size_t count);

    // A chase laid aside while playback goes on uses the same memory: the
    // bytes go back to what they were after the journal's first `count`
    // inversions (at most as many as they carry), and until release() an
    // inversion is made only where it repeats the journal's next one up to
    // where playback had carried it; any other is left undone and marks the
    // chase as strayed. False, with nothing changed, when the bytes cannot
    // go back so (more carried than the journal holds, or a region loaded
    // anew since they last followed it).
    bool hold(size_t count);
    bool strayed() const { return strayed_; }
    // The bytes carry playback's inversions again.
    void release();

private:
    void flip(uint32_t address);

    // Every inversion since the last load, in order; an inversion that does
    // not repeat the journal's next one replaces the rest of it.
    std::vector<uint32_t> journal_;  // addresses, reserved at construction
    size_t carried_ = 0;             // the bytes carry journal_[0..carried_)
    bool lost_ = false;              // an inversion found the journal full: only a whole load restores
    bool offJournal_ = false;        // a region loaded anew holds bytes the journal says are inverted
    size_t heldFrom_ = 0;            // while held: what playback carries; none past it are followed
    bool held_ = false;
    bool strayed_ = false;
};

}  // namespace vk77
