/*
 * Places the replayer's ticks on engine samples, either on a beat grid or on a free-running
 * CIA-timer count. In the synced states (FollowHost, PanelPlay), dueSample computes each tick's
 * sample from the grid's anchor, and fire advances grid_.next, which stays negative while the song
 * waits for its start. Free running keeps freeNext_ in 1/paulaClock samples and adds one
 * ciaTickUnits step in ticked after each tick, so rounding never builds up. Every start, stop and
 * grid change bumps epoch_, so callers can tell that tick placements moved.
 */
#include "engine/TickClock.h"

#include <algorithm>
#include <cmath>

namespace vk77 {

namespace {

constexpr int64_t kCiaBase = 1773447;  // CIA timer counts per beat-minute: the timer value is this / bpm

// Rounds up for positive b. For negative a, truncating division already rounds up; e.g. a=-7, b=2
// gives -(7/2) = -3, which is ceil(-3.5).
int64_t ceilDiv(int64_t a, int64_t b) {
    return a >= 0 ? (a + b - 1) / b : -((-a) / b);
}

}  // namespace

int64_t ciaTickUnits(int32_t sampleRate, int bpm) {
    // A bpm below 1 counts as 1, so there is no division by zero. Example: 48 kHz at 125 bpm gives
    // (14187 + 1) x 5 x 48000 = 3,405,120,000 units, which tickLength divides by the default clock
    // 3546895 to get about 960.03 samples.
    return int64_t(sampleRate) * (kCiaBase / std::max(bpm, 1) + 1) * 5;
}

int64_t firstTickAt(double beat, int ticksPerBeat) {
    // The slack keeps a beat a hair past a tick from skipping that tick; e.g. at 24 ticks per
    // beat, a beat 1e-11 past beat 1 gives tick 24, not 25.
    return int64_t(std::ceil(beat * ticksPerBeat - 1e-9));
}

// The next free-running tick keeps its time in samples when the clock, and
// with it the unit of that time, changes under a running song.
void TickClock::prepare(int32_t sampleRate, int64_t paulaClock) {
    if (paulaClock != paulaClock_) {
        // The time is rescaled from the old clock's units to the new one's, rounded to nearest by
        // adding half the old clock. The 128-bit product is needed because freeNext_ already holds
        // samples times the clock.
        const __int128 scaled = __int128(freeNext_) * paulaClock + paulaClock_ / 2;
        freeNext_ = int64_t(scaled / paulaClock_);
    }
    sampleRate_ = sampleRate;
    paulaClock_ = paulaClock;
}

double TickClock::beat(int64_t at) const {
    return grid_.anchorBeat + double(at - grid_.anchorSample) / grid_.samplesPerBeat;
}

int64_t TickClock::dueSample(int64_t tick) const {
    // This inverts beat(). Example: with the anchor at beat 0 and sample 0, 24 ticks per beat and
    // 23040 samples per beat, tick 1 falls on sample 960.
    const double beats = double(tick) / grid_.ticksPerBeat - grid_.anchorBeat;
    return grid_.anchorSample + std::llround(beats * grid_.samplesPerBeat);
}

int64_t TickClock::nextTick() const {
    // ceilDiv gives the first whole sample at or after the exact free-running time.
    return run_ == RunState::Free ? ceilDiv(freeNext_, paulaClock_) : dueSample(grid_.next);
}

int64_t TickClock::followFrom(int64_t at, double beat, double samplesPerBeat, int ticksPerBeat,
                              bool patternMode) {
    grid_ = Grid{at, beat, samplesPerBeat, ticksPerBeat, firstTickAt(beat, ticksPerBeat), patternMode};
    // This can lie before `at`: it is where the tick before the first one would fall.
    lastTick_ = dueSample(grid_.next - 1);
    run_ = RunState::FollowHost;
    ++epoch_;
    // A negative first tick means nothing before `at` is left to chase, so the result is 0.
    return std::max<int64_t>(grid_.next, 0);
}

void TickClock::retempo(int64_t at, double beat, double samplesPerBeat, int ticksPerBeat) {
    const int64_t next = ticksPerBeat == grid_.ticksPerBeat ? grid_.next : firstTickAt(beat, ticksPerBeat);
    grid_ = Grid{at, beat, samplesPerBeat, ticksPerBeat, next, grid_.patternMode};
    ++epoch_;
}

void TickClock::startPanel(int64_t at, double samplesPerBeat, int ticksPerBeat, bool patternMode) {
    grid_ = Grid{at, 0.0, samplesPerBeat, ticksPerBeat, 0, patternMode};
    lastTick_ = at;
    run_ = RunState::PanelPlay;
    ++epoch_;
}

void TickClock::startFree(int64_t at) {
    freeNext_ = at * paulaClock_;
    lastTick_ = at;
    run_ = RunState::Free;
    ++epoch_;
}

void TickClock::stop() {
    run_ = RunState::Stopped;
    ++epoch_;
}

bool TickClock::fire(int64_t at) {
    lastTick_ = at;
    if (run_ == RunState::Free) return true;
    // The post-increment counts a negative tick toward the song's start without letting it reach
    // the replayer.
    return grid_.next++ >= 0;
}

void TickClock::ticked(int bpm) {
    if (run_ == RunState::Free) freeNext_ += ciaTickUnits(sampleRate_, bpm);
}

double TickClock::tickLength(int bpm, bool freeSync) const {
    // A stopped clock reports the free-running length when freeSync says it would run free;
    // otherwise it reports the grid's.
    if (run_ == RunState::Free || (run_ == RunState::Stopped && freeSync)) {
        return double(ciaTickUnits(sampleRate_, bpm)) / double(paulaClock_);
    }
    return grid_.samplesPerBeat / grid_.ticksPerBeat;
}

bool TickClock::ticking() const {
    return run_ == RunState::Free || (run_ != RunState::Stopped && grid_.next >= 0);
}

}  // namespace vk77
