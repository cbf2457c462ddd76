// The host transport as the engine sees it for one call.
#pragma once

#include <cmath>

namespace vk77 {

struct Transport {
    bool valid = false;    // the host reported a position
    bool playing = false;  // the host transport runs
    double bpm = 125.0;    // host tempo; 125 when the host gives none
    double ppq = 0.0;      // quarter notes at the call's first sample
};

// Hosts that sum their position block by block report a loop's end a rounding
// error away from where it is; an end this many samples or less past a sample
// (or before the call) still falls on that sample, or the jump would come a
// whole sample late.
constexpr double kLoopEndSlack = 1e-3;

// The sample of a call of `count` samples starting at `ppq` on which the host
// loop ending at `loopEnd` jumps back: the first at or after the end; `count`
// when the end is not within the call.
inline int loopEndSample(double ppq, double loopEnd, double beatsPerSample, int count) {
    const double toEnd = (loopEnd - ppq) / beatsPerSample;
    if (!(toEnd > -kLoopEndSlack && toEnd < count)) return count;
    return int(std::ceil(toEnd - kLoopEndSlack));
}

// Ardour sends its place as bar and beat-in-bar rounded to 1,920 ticks per
// beat (of the time signature's unit), but its frame exactly: a start between
// two ticks would land up to half a tick off (6 samples at 120 BPM, 48 kHz).
// A rounded place within a tick of where the frame puts the transport at the
// present tempo, bar 1 at frame 0, is that frame's place; any other (a tempo
// map with changes, a host without the rounding) stands as given.
constexpr double kHostTicksPerBeat = 1920.0;
// The beat-in-bar comes as a 32-bit float: a rounded one is a tick count to
// within a few thousandths of a tick.
constexpr double kOnTickSlack = 0.01;

inline double exactHostPpq(double ppq, double frame, double quartersPerSample, int beatUnit) {
    const double quartersPerTick = (beatUnit > 0 ? 4.0 / beatUnit : 1.0) / kHostTicksPerBeat;
    const double ticks = ppq / quartersPerTick;
    const bool onTick = std::abs(ticks - std::round(ticks)) < kOnTickSlack;
    const double fromFrame = frame * quartersPerSample;
    return onTick && std::abs(fromFrame - ppq) <= quartersPerTick ? fromFrame : ppq;
}

}  // namespace vk77
