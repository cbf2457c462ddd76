// Notes played live on the tracks: MIDI input (keys, slice keys, the pattern
// channel, the modulation wheel) and the panel's jam command, and the gates
// that end them.
#pragma once

#include <array>
#include <cstdint>

#include "chip/Paula.h"
#include "engine/MidiEv.h"
#include "engine/MidiOut.h"
#include "engine/Params.h"
#include "engine/Replayer.h"
#include "song/Command.h"
#include "song/Module.h"

namespace vk77 {

// Where a live event falls against the song's ticks.
struct TickPlace {
    int at = 0;             // sample of the present engine call
    int64_t now = 0;        // engine sample time
    bool running = false;   // the song plays
    bool ticking = false;   // running, and its ticks reach the replayer
    double tickLength = 0;  // samples
    int64_t lastTick = 0;   // engine sample time of the last tick
    bool idle = false;      // stopped, with the synth's idle clock ticking

    // How far into the present tick (0..1) this moment lies.
    double fraction() const;
};

// A note that MIDI input has just played.
struct PlayedNote {
    int track = 0;
    int period = 0;
    int slot = 1;  // 1..31
    int volume = 0;
    int32_t start = -1;      // a slice note's start in bytes, else -1
    int sliceSlot = -1;      // a slice note's slot, 0-based
    double gateSamples = 0;  // a slice note's gate, when its set has one
};

// What one MIDI input event did beyond sounding.
struct MidiOutcome {
    int pattern = -1;  // a key on the pattern channel asks for this pattern
    bool played = false;
    PlayedNote note;  // when `played`
};

class LiveNotes {
public:
    LiveNotes(const Params& params, const Module& song, Replayer& replayer, const Paula& paula, MidiOut& out);

    // Song reset: every live note and gate forgotten.
    void reset();
    // A new song: also the wheels and the slice meters.
    void clear();

    // The editor cursor's track and slot play MIDI channels that no track listens on.
    void setCursor(const CursorRequest& cursor);
    // One MIDI input event.
    MidiOutcome process(const MidiEv& e, const TickPlace& place);
    // The panel's preview note.
    void jam(const JamRequest& jam, const TickPlace& place);

    // After a tick: gates counted in ticks move on, and those that run out end.
    void countGates();
    // The earliest gate end counted in samples, or -1 for none.
    int64_t nextGateEnd() const;
    // Ends every gate due at or before engine sample `now`.
    void endGatesDue(int64_t now);

    int wheel(int track) const { return wheel_[size_t(track)]; }
    int slice() const { return slice_; }
    int sliceHits() const { return sliceHits_; }

private:
    // A note played live on a track, and when it stops.
    struct Live {
        int key = -1;  // the MIDI note and channel that started it; -1 none
        int channel = -1;
        int64_t gateEnd = -1;    // sample time; -1 none
        int64_t gateTicks = -1;  // ticks still to run; -1 none
    };

    MidiOutcome noteOn(int channel, int key, int velocity, const TickPlace& place);
    void noteOff(int channel, int key);
    void moveWheel(int channel, int value);
    int trackOf(int channel) const;
    PlayedNote playKey(int track, int channel, int key, int velocity, const TickPlace& place);
    MidiOutcome playSlice(int track, int index, int velocity, const TickPlace& place);
    void start(int track, const TickPlace& place);
    void armGate(int track, double gateSamples, const TickPlace& place);
    void endGate(int track);
    void forgetGate(int track);
    double bytesToSamples(int track, int64_t bytes) const;

    const Params& params_;
    const Module& song_;
    Replayer& replayer_;
    const Paula& paula_;
    MidiOut& out_;

    std::array<Live, kTracks> notes_{};
    std::array<uint8_t, kTracks> wheel_{};
    int cursorTrack_ = 0;
    int cursorSlot_ = 1;
    int slice_ = -1;
    int sliceHits_ = 0;
};

}  // namespace vk77
