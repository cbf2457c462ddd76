// Laying snapshots again after an edit.
//
// An edit drops the snapshots that stood after the song first reached what it
// changed (every snapshot, for an edit of the opening pattern, an order or a
// sample), and playback that has read the change leaves no more: the next
// relocation would replay the song from the latest snapshot left, as far back
// as its start. So at the end of each call, while the host plays the
// timeline of the last relocation and playback leaves no snapshots, a chase
// laid aside between calls runs a few more ticks from the latest snapshot
// towards the tick playback has reached, through the same steps as a
// relocation's chase and so leaving the snapshots that chase would leave.
//
// It works in the engine's own state, traded for playback's around each
// slice: the replayer, the voices' DMA state, the synth tracks, the order of
// snapshots it walks. The chip memory is shared: around a slice its bytes go
// back to what they held after the inversions the rebuild has reached, and
// the synth wave buffers are silent, as a chase has them. An inversion the
// rebuild cannot follow in the chip's journal (playback has not made it, or
// made another) stalls the rebuild, since no snapshot after it could be
// restored; so does any edit that drops snapshots, until the rebuild starts
// again from the latest one.
#include <algorithm>

#include "engine/Engine.h"

namespace vk77 {

namespace {

// Ticks a call of `samples` samples gives the rebuild. At LPB 16 and 125 BPM
// the song plays 200 ticks a second, so the rebuild runs about 500 times as
// fast as the song and reaches position 126 of a 128-position song in about
// a second; a tick costs a fraction of a microsecond.
constexpr int kRebuildTicksPerSample = 2;

}  // namespace

void Engine::rebuildSnapshots(int samples) {
    const int64_t ticks = int64_t(samples) * kRebuildTicksPerSample;
    if (rebuild_.stage != Rebuild::Stage::Idle && rebuild_.generation != checkpoints_.generation())
        rebuild_.stage = Rebuild::Stage::Idle;
    if (!rebuildMayRun()) return;
    if (rebuild_.stage == Rebuild::Stage::Idle) startRebuild();
    const int64_t end = std::min(clock_.grid().next, rebuild_.tick + ticks);
    if (rebuild_.stage != Rebuild::Stage::Running || rebuild_.tick >= end) return;
    if (!chip_.hold(rebuild_.inversions)) {
        rebuild_.stage = Rebuild::Stage::Stalled;
        return;
    }
    swapRebuild();
    for (; rebuild_.tick < end && !chip_.strayed(); ++rebuild_.tick) {
        const int64_t to = clock_.dueSample(rebuild_.tick + 1);
        chaseStep(rebuild_.tick, rebuild_.from, to);
        rebuild_.from = to;
    }
    rebuild_.inversions = chip_.inversions();
    swapRebuild();
    if (chip_.strayed()) rebuild_.stage = Rebuild::Stage::Stalled;
    chip_.release();
}

// The host plays on the grid of the last relocation, the voices read as they
// did then, and playback itself leaves no snapshots.
bool Engine::rebuildMayRun() const {
    const Checkpoints::Timeline& timeline = checkpoints_.timeline();
    return clock_.state() == RunState::FollowHost && clock_.epoch() == timelineEpoch_ &&
           !checkpoints_.recording() && timeline.clock == paula_.clock && timeline.bits14 == paula_.bits14;
}

// From the latest snapshot, or from the song's reset as a relocation makes it.
void Engine::startRebuild() {
    rebuild_.stage = Rebuild::Stage::Running;
    rebuild_.generation = checkpoints_.generation();
    rebuild_.replayer = replayer_;
    rebuild_.synth = SynthTracks::Run{};
    rebuild_.waves.fill(0);
    if (const Checkpoints::Snapshot* base = checkpoints_.last()) {
        rebuild_.tick = base->tick;
        rebuild_.inversions = base->inversions;
        rebuild_.trail =
            Checkpoints::Trail{true, base->ordinal - 1};  // it passes the base's position start again
        rebuild_.replayer = base->replayer;
        rebuild_.voices = base->voices;
        rebuild_.synth.state = base->synth;
    } else {
        rebuild_.tick = 0;
        rebuild_.inversions = 0;
        rebuild_.trail = Checkpoints::Trail{true, 0};
        const Checkpoints::Timeline& timeline = checkpoints_.timeline();
        swapRebuild();
        paula_.reset();
        replayer_.reset(0, 0, timeline.patternMode, timeline.pattern);
        swapRebuild();
    }
    rebuild_.from = clock_.dueSample(rebuild_.tick);
}

// Trades playback's state for the rebuild's, and back.
void Engine::swapRebuild() {
    std::swap(replayer_, rebuild_.replayer);
    std::swap(paula_.voices, rebuild_.voices);
    synth_.swapRun(rebuild_.synth);
    checkpoints_.swapTrail(rebuild_.trail);
    std::swap_ranges(rebuild_.waves.begin(), rebuild_.waves.end(), chip_.chip.begin() + kSynthWaveAddress);
}

}  // namespace vk77
