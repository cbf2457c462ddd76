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

bool SongWalk::step() {
    if (ended_ || nextTickSample() >= kLongestSong * sampleRate_) return false;
    const bool positionDue = replayer_.newPattern;
    replayer_.tickReplayer();
    if (positionDue && !replayer_.newPattern) {
        const size_t position = size_t(replayer_.shownPos) & (kMaxOrders - 1);
        if (played_.test(position)) {
            ended_ = true;
            return false;
        }
        played_.set(position);
    }
    units_ += ciaTickUnits(sampleRate_, replayer_.bpm);
    ended_ = replayer_.stopped;
    return true;
}

}  // namespace vk77
