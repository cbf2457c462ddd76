// Snapshots of playback at position starts, taken on the way through a song,
// so that a relocation replays at most one position instead of every tick
// from the song's start.
#pragma once

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "chip/ChipRam.h"
#include "chip/Paula.h"
#include "engine/Replayer.h"
#include "engine/SynthTracks.h"

namespace vk77 {

constexpr int kCheckpoints = 256;  // snapshots kept per timeline

class Checkpoints {
public:
    // What the ticks of a relocation depend on besides the song: where they
    // fall (tempo, ticks per beat and the sub-sample phase of the grid, which
    // decide every tick's length in samples), what the reset plays (pattern
    // mode and pattern), and how the voices read (Paula's clock, 14-bit).
    // Snapshots serve only relocations on the timeline that took them.
    struct Timeline {
        double samplesPerBeat = 0.0;
        int ticksPerBeat = 0;
        int64_t phase = 0;  // millionths of a sample
        bool patternMode = false;
        int pattern = 0;
        int64_t clock = 0;  // Hz
        bool bits14 = false;

        bool operator==(const Timeline&) const = default;
    };

    // Everything a tick reads or writes besides the song and the voices' pending steps.
    struct Snapshot {
        int64_t tick = 0;       // the grid tick it stands before
        int64_t ordinal = 0;    // position starts on the timeline before it
        size_t inversions = 0;  // the chip's, since the song's reset
        Replayer replayer;
        std::array<PaulaVoice, kVoices> voices{};
        SynthTracks::State synth;
    };

    Checkpoints();

    // Any other edit, a new song: every snapshot is dropped, and the playback under
    // way no longer follows the timeline.
    void clear();
    // A cell of `pattern` changed. Only the snapshots of replays that had
    // reached the pattern go: no tick before them read it, nor an inversion
    // of the chip's journal up to them. Playback that has reached it
    // (`playing`, before tick `tick`) plays the cells as they were, and
    // leaves no more snapshots.
    void cellEdited(int pattern, const Replayer& playing, int64_t tick);
    // A relocation on `timeline` (snapshots of another are dropped) that
    // starts recording; the latest snapshot at or before `tick`, or null.
    const Snapshot* follow(const Timeline& timeline, int64_t tick);
    // Playback leaves the timeline before tick `tick` (a live note, a new
    // tempo): no more snapshots until the next relocation, and those past
    // `tick` go, since the chip's journal will not follow them.
    void leave(int64_t tick);
    // Playback starts over off the timeline (the panel, free running): the
    // chip's journal is written again from its start, so only snapshots
    // from before the first inversion stay, and none are taken until the
    // next relocation.
    void restartJournal();
    bool recording() const { return recording_; }

    // Which snapshots are taken, and where they stand in the timeline's
    // position starts: a rebuild walks one of its own, through the same
    // positionStart as a chase.
    struct Trail {
        bool recording = false;
        int64_t ordinal = 0;
    };
    void swapTrail(Trail& other);
    // Grows with every relocation and every loss of snapshots: a rebuild
    // begun under another count may stand on a dropped snapshot or a
    // rewritten journal.
    uint64_t generation() const { return generation_; }
    const Timeline& timeline() const { return timeline_; }
    // The latest snapshot, or null.
    const Snapshot* last() const { return snapshots_.empty() ? nullptr : &snapshots_.back(); }

    // Before tick `tick`, which starts a position: a snapshot, when one is due
    // and the chip's journal still says what its bytes carry.
    void positionStart(int64_t tick, const Replayer& replayer, const Paula& paula, const ChipRam& chip,
                       const SynthTracks& synth);

private:
    void thin();

    std::vector<Snapshot> snapshots_;  // in tick order, reserved at construction
    // Every pattern a snapshot has reached, or more: a paste of thousands of
    // cells elsewhere costs no look at the snapshots.
    std::bitset<kMaxPatterns> reached_;
    Timeline timeline_;
    bool recording_ = false;
    int64_t ordinal_ = 0;  // position starts since the timeline's start
    int64_t stride_ = 1;   // a snapshot at every stride-th position start
    uint64_t generation_ = 0;
};

// The grid's sub-sample phase, as Timeline keeps it.
int64_t gridPhase(double beat, double samplesPerBeat);

}  // namespace vk77
