// The four tracks' synth voices as the replayer, live notes and the idle
// clock drive them: frames once per tick, or on the instrument's own clock at
// 50 to 200 frames a second placed on their samples between ticks; each frame
// sets the track's Paula period and volume and rewrites its wave when it changed.
#pragma once

#include <array>
#include <cstdint>
#include <limits>

#include "engine/Params.h"
#include "engine/Replayer.h"
#include "engine/TickClock.h"
#include "synth/SynthVoice.h"

namespace vk77 {

class LiveNotes;

class SynthTracks : public SynthHooks {
public:
    static constexpr int64_t kNever = std::numeric_limits<int64_t>::max();

    SynthTracks(const Params& params, const TickClock& clock, const LiveNotes& live);
    void prepare(int32_t sampleRate);

    // The replayer's hooks.
    void reset() override;
    void clockFlush(Replayer& r) override;
    void synthTickEnd(Replayer& r) override;
    void noteOn(Replayer& r, int track, const SynthIns& ins, int note) override;
    void waveOffset(Replayer& r, int track, uint8_t param) override;
    void liveNote(Replayer& r, int track) override;

    // The tick about to run falls on engine sample `at`.
    void beginTick(int64_t at) { lastTick_ = at; }
    int64_t lastTick() const { return lastTick_; }
    // The engine sample of the next clocked frame within the present tick, or kNever.
    int64_t nextFrame(const Replayer& r) const;
    // Runs every clocked frame due at or before engine sample `at`.
    void runFrames(Replayer& r, int64_t at);

    // While chasing, frames leave the wave buffers as they are; ending the
    // chase writes every sounding voice's present wave.
    void startChase() { chasing_ = true; }
    bool chasing() const { return chasing_; }
    void endChase(Replayer& r);

    // While the engine is stopped, live synth notes run on ticks of their own,
    // 50 a second, from `at` on; they stop when no synth voice sounds.
    void startIdle(int64_t at);
    bool idling() const { return idle_; }
    int64_t nextIdleTick() const { return idle_ ? lastTick_ + idleTickSamples_ : kNever; }
    double idleTickLength() const { return double(idleTickSamples_); }
    void idleTick(Replayer& r, int64_t at);

    const SynthVoice& voice(int track) const { return tracks_[size_t(track)].voice; }

    struct Track {
        SynthVoice voice;
        bool triggered = false;      // a note began since the last frame
        bool velocityTaken = false;  // the note's velocity is read once, at its first frame
        double phase = 0.0;          // clocked frames run in the present tick, with the carry
    };
    // What a snapshot of playback keeps, to go on from it later as if it had played there.
    struct State {
        std::array<Track, kTracks> tracks{};
        double tickSamples = 0.0;
    };
    State state() const { return State{tracks_, tickSamples_}; }
    void restore(const State& s) {
        tracks_ = s.tracks;
        tickSamples_ = s.tickSamples;
    }
    // Everything a chase moves, to lay one run of the voices aside while another goes on.
    struct Run {
        State state;
        int64_t lastTick = 0;
        bool chasing = true;
        bool idle = false;
    };
    void swapRun(Run& other) {
        Run mine{state(), lastTick_, chasing_, idle_};
        restore(other.state);
        lastTick_ = other.lastTick;
        chasing_ = other.chasing;
        idle_ = other.idle;
        other = mine;
    }

private:
    bool sounding(const Replayer& r, int t) const;
    static const SynthIns& instrument(const Replayer& r, int t);
    double framesPerTick(const SynthIns& ins) const;
    double samplesPerFrame(const SynthIns& ins) const;
    int64_t frameDue(const Replayer& r, int t) const;
    void tickEnd(Replayer& r, bool stopped);
    void frame(Replayer& r, int t, bool stopped);
    void out(Replayer& r, int t);
    void writeWave(Replayer& r, int t);
    static bool nextRowHasSlot(const Replayer& r, int t);

    const Params& params_;
    const TickClock& clock_;
    const LiveNotes& live_;
    std::array<Track, kTracks> tracks_{};
    int32_t sampleRate_ = 48000;
    double tickSamples_ = 960.0;  // the present tick's length, for the clocked frame rates
    int64_t lastTick_ = 0;        // engine sample of the present tick
    bool chasing_ = false;
    bool idle_ = false;
    int64_t idleTickSamples_ = 960;
};

}  // namespace vk77
