#include "SongWalk.h"

#include "engine/TickClock.h"

namespace vk77 {

namespace {

// Songs whose pattern loops feed each other never end by themselves.
constexpr int64_t kLongestSong = 3600;  // seconds

}  // namespace

SongWalk::SongWalk(const Module& song, int32_t sampleRate, int64_t clock)
    : song_(song), sampleRate_(sampleRate), clock_(clock) {
    paula_.chip = &chip_;
    paula_.prepare(sampleRate, clock);
    chip_.load(song_);
    replayer_.wire(&song_, &paula_, &chip_);
    paula_.reset();
    replayer_.reset(0, 0, false, 255);
}

// A position starts when its first row plays, even when that row jumps on at
// once (a Bxx to its own position is a common way to end a song); the row
// shown is that first row's.
void SongWalk::enterPosition() {
    const size_t position = size_t(replayer_.shownPos) & (kMaxOrders - 1);
    repeated_ = played_.test(position);
    played_.set(position);
}

bool SongWalk::step() {
    if (ended_ || nextTickSample() >= kLongestSong * sampleRate_) return false;
    replayer_.tickReplayer();
    for (const TickEvent& e : replayer_.events()) {
        if (std::holds_alternative<PatternStart>(e)) enterPosition();
    }
    if (repeated_) {
        ended_ = true;
        return false;
    }
    units_ += ciaTickUnits(sampleRate_, replayer_.bpm);
    ended_ = replayer_.stopped;
    return true;
}

}  // namespace vk77
