#include "engine/Checkpoints.h"

#include <cmath>

namespace vk77 {

namespace {

constexpr int64_t kPhaseSteps = 1000000;  // per sample

}  // namespace

int64_t gridPhase(double beat, double samplesPerBeat) {
    const double at = beat * samplesPerBeat;
    return std::llround((at - std::floor(at)) * kPhaseSteps) % kPhaseSteps;
}

Checkpoints::Checkpoints() {
    snapshots_.reserve(kCheckpoints);
}

void Checkpoints::clear() {
    snapshots_.clear();
    reached_.reset();
    recording_ = false;
    stride_ = 1;
    ++generation_;
}

void Checkpoints::cellEdited(int pattern, const Replayer& playing, int64_t tick) {
    if (pattern < 0 || pattern >= kMaxPatterns) return;  // such an edit changes nothing
    const auto p = size_t(pattern);
    if (reached_.test(p)) {
        ++generation_;
        std::erase_if(snapshots_, [p](const Snapshot& s) { return s.replayer.reached.test(p); });
        reached_.reset();
        for (const Snapshot& s : snapshots_) reached_ |= s.replayer.reached;
    }
    if (playing.reached.test(p)) leave(tick);
}

const Checkpoints::Snapshot* Checkpoints::follow(const Timeline& timeline, int64_t tick) {
    if (!(timeline == timeline_)) {
        clear();
        timeline_ = timeline;
    }
    ++generation_;
    recording_ = true;
    ordinal_ = 0;
    const Snapshot* latest = nullptr;
    for (const Snapshot& s : snapshots_) {
        if (s.tick > tick) break;
        latest = &s;
    }
    // The chase from a snapshot passes its position start again.
    if (latest != nullptr) ordinal_ = latest->ordinal - 1;
    return latest;
}

void Checkpoints::leave(int64_t tick) {
    if (!recording_) return;
    recording_ = false;
    ++generation_;
    while (!snapshots_.empty() && snapshots_.back().tick > tick) snapshots_.pop_back();
}

void Checkpoints::restartJournal() {
    recording_ = false;
    ++generation_;
    std::erase_if(snapshots_, [](const Snapshot& s) { return s.inversions > 0; });
}

void Checkpoints::swapTrail(Trail& other) {
    Trail mine{recording_, ordinal_};
    recording_ = other.recording;
    ordinal_ = other.ordinal;
    other = mine;
}

void Checkpoints::positionStart(int64_t tick, const Replayer& replayer, const Paula& paula,
                                const ChipRam& chip, const SynthTracks& synth) {
    if (!recording_) return;
    ++ordinal_;
    if (chip.journalLost()) return;
    if (ordinal_ % stride_ != 0 || (!snapshots_.empty() && tick <= snapshots_.back().tick)) return;
    if (snapshots_.size() == size_t(kCheckpoints)) {
        thin();
        if (ordinal_ % stride_ != 0) return;
    }
    snapshots_.push_back(Snapshot{tick, ordinal_, chip.inversions(), replayer, paula.voices, synth.state()});
    reached_ |= replayer.reached;
}

// A timeline longer than the store keeps every other snapshot, and takes half as many from then on.
void Checkpoints::thin() {
    stride_ *= 2;
    size_t kept = 0;
    for (const Snapshot& s : snapshots_) {
        if (s.ordinal % stride_ == 0) snapshots_[kept++] = s;
    }
    snapshots_.resize(kept);
}

}  // namespace vk77
