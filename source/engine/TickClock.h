// Where the replayer's ticks fall in the engine's samples: on a grid anchored
// to the host's beat while the song follows the host or the panel, or on the
// Amiga's CIA timer at the song's own tempo while it runs free.
#pragma once

#include <cstdint>

namespace vk77 {

enum class RunState : uint8_t {
    Stopped = 0,
    FollowHost = 1,  // SONG or PATTERN sync, host playing
    PanelPlay = 2,   // SONG or PATTERN sync, host stopped, the panel asked to play
    Free = 3,        // FREE: the song's own tempo on the CIA timer
};

// One tick of the Amiga's CIA timer at `bpm`, in 1/clock samples: the unit in
// which free-running tick times are kept so that they never drift.
int64_t ciaTickUnits(int32_t sampleRate, int bpm);

// The first tick at or after `beat`, allowing for the rounding of the host's position.
int64_t firstTickAt(double beat, int ticksPerBeat);

class TickClock {
public:
    // Synced tick timing: tick k falls on anchorSample + round((k / ticksPerBeat -
    // anchorBeat) x samplesPerBeat); `next` counts on through negative values
    // while the song waits for its start.
    struct Grid {
        int64_t anchorSample = 0;
        double anchorBeat = 0.0;
        double samplesPerBeat = 23040.0;
        int ticksPerBeat = 24;
        int64_t next = 0;  // the next tick's number
        bool patternMode = false;
    };

    // The rate and Paula clock the ticks are timed in; a running song keeps its place.
    void prepare(int32_t sampleRate, int64_t paulaClock);
    // Stopped, ticks nowhere.
    void reset() { stop(); }

    RunState state() const { return run_; }
    const Grid& grid() const { return grid_; }
    // The grid's beat at sample `at`.
    double beat(int64_t at) const;
    int64_t dueSample(int64_t tick) const;
    int64_t nextTick() const;
    int64_t lastTick() const { return lastTick_; }

    // Follows the host from `beat` at sample `at`: the grid is anchored there
    // and the ticks before it are left for a chase to run. Returns how many.
    int64_t followFrom(int64_t at, double beat, double samplesPerBeat, int ticksPerBeat, bool patternMode);
    // A new tempo or ticks per beat from sample `at` on, where the grid
    // stands at `beat`; the next tick is kept unless the ticks per beat change.
    void retempo(int64_t at, double beat, double samplesPerBeat, int ticksPerBeat);
    // The panel's play request: the grid starts at `at` with tick 0.
    void startPanel(int64_t at, double samplesPerBeat, int ticksPerBeat, bool patternMode);
    // Free running from `at`.
    void startFree(int64_t at);
    void stop();

    // The tick due at `at` fires: true when it reaches the replayer, false
    // while the song waits for its start.
    bool fire(int64_t at);
    // After a tick that reached the replayer: a free-running clock places the
    // next one at the tempo the tick played at.
    void ticked(int bpm);

    // The present tick length in samples; `freeSync` tells a stopped clock which timer it would run on.
    double tickLength(int bpm, bool freeSync) const;
    // Ticks reach the replayer: running, and not waiting for the song's start.
    bool ticking() const;
    // Counts every start, stop and change of the grid: while it stays the
    // same, ticks keep falling where they did.
    uint64_t epoch() const { return epoch_; }

private:
    int32_t sampleRate_ = 48000;
    int64_t paulaClock_ = 3546895;  // Hz
    RunState run_ = RunState::Stopped;
    Grid grid_;
    int64_t freeNext_ = 0;  // the next free-running tick, in 1/clock samples
    int64_t lastTick_ = 0;  // sample time of the last tick
    uint64_t epoch_ = 0;
};

}  // namespace vk77
