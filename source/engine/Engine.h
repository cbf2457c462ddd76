// The real-time heart of the plug-in: its own copy of the song, the replayer,
// the Paula voices and the board's output stages, run block by block in step
// with the host transport (or free on the song's own tempo), fed by the
// document's commands and publishing meters for the window.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

#include "chip/ChipRam.h"
#include "chip/Paula.h"
#include "engine/BusMixer.h"
#include "engine/Checkpoints.h"
#include "engine/CommandIntake.h"
#include "engine/LiveNotes.h"
#include "engine/Meters.h"
#include "engine/MidiEv.h"
#include "engine/MidiOut.h"
#include "engine/Params.h"
#include "engine/Recorder.h"
#include "engine/Replayer.h"
#include "engine/SynthTracks.h"
#include "engine/TickClock.h"
#include "engine/TrackScopes.h"
#include "engine/Transport.h"
#include "song/Module.h"

namespace vk77 {

class Engine {
public:
    Params params;  // refreshed by the processor before every call

    Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // Message thread, with processing stopped.
    void prepare(double sampleRate, int maxBlock);
    void setSong(const Module& module);
    // Paula's clock and the four output stages from Board/Model, Clock and Voicing.
    void setBoard();

    // Message thread: the document's ends of the queues. It pushes commands
    // (each owning its payloads from then on) and, when the ring is full,
    // keeps them until there is room; it pops the byte vectors the engine has
    // finished with and frees them.
    SpscRing<Command>& commandRing() { return intake_.commandRing(); }
    SpscRing<Bytes*>& returnRing() { return intake_.returnRing(); }
    // Frees every byte vector the engine has handed back; returns how many.
    int freeReturned() { return intake_.freeReturned(); }
    // The newest meters; false when none were published since the last read.
    bool readMeters(Meters& out) { return meters_.read(out); }
    // Live recording's entries, for the message thread to write into the song.
    SpscRing<RecordedNote>& recordedNotes() { return recorder_.ring(); }

    // Audio thread. Adds `count` samples to the four stereo buses, outputs[2 x
    // bus + channel], which the caller has cleared. MIDI positions are relative
    // to this call; `offset` places the call within the processor's block.
    void processBlock(const Transport& transport, int count, float* const* outputs, const MidiEv* midi,
                      int midiCount, int offset);
    // The present tick length in samples.
    double tickLength() const;
    // Audio thread: a recorded note's quantised and exact places, from where
    // the song is at the present sample.
    void placeRecorded(RecordedNote& note) const;

    // MIDI output. The list gathers the events of every call of one processor
    // block, positions within that block, until the processor clears it.
    const std::vector<MidiEv>& midiOut() const { return midiOut_.events(); }
    void clearMidiOut() { midiOut_.clear(); }
    // Events lost to a full list over the engine's life; read by the message thread.
    int64_t midiDropped() const { return midiOut_.dropped(); }
    // Audio thread, in place of processBlock while the host bypasses the
    // instrument: every note the tracks hold or have parked ends at the start
    // of the block, and nothing else is sent.
    void endNotesForBypass() { midiOut_.bypass(); }

    // Read-only views for tools and tests.
    const Module& song() const { return song_; }
    // Message thread, while the audio thread may run: for the saved state.
    int selectedPattern() const { return selected_.load(std::memory_order_relaxed); }
    // Message thread, processing suspended: a restored state's pattern becomes
    // the selected one, with nothing queued after it.
    void selectPattern(int pattern) {
        selected_ = pattern;
        queued_ = -1;
    }
    const Replayer& replayer() const { return replayer_; }
    const Checkpoints& checkpoints() const { return checkpoints_; }
    RunState runState() const { return clock_.state(); }
    int64_t sampleClock() const { return sampleClock_; }
    // The modulation wheel as the track's synth voice reads it, 0..127.
    int wheel(int track) const { return live_.wheel(track); }
    const SynthVoice& synthVoice(int track) const { return synth_.voice(track); }

private:
    // The panel's own play request.
    struct PanelRequest {
        int mode = kPanelStop;
        int pos = 0;
        int row = 0;
        int pattern = 0;
        bool restart = false;  // a renewed request restarts the song
    };

    // The song from its start, or from a snapshot on the way.
    void resetSong(int pos, int row, bool patternMode, int pattern,
                   const Checkpoints::Snapshot* from = nullptr);
    void apply(const Command& c);
    void launch(int pattern);

    // Position and timing.
    Transport resolve(const Transport& host) const;
    void follow(const Transport& t);
    void followHost(const Transport& t, double samplesPerBeat, int ticksPerBeat);
    void relocate(double beat, double samplesPerBeat, int ticksPerBeat, bool patternMode);
    void startPanel(double samplesPerBeat, int ticksPerBeat);
    void startFree(bool fromPanel);
    void stop();
    void chase(int64_t first, int64_t ticks);
    void chaseStep(int64_t tick, int64_t from, int64_t to);
    void chaseTick(int64_t from, int64_t to);
    void advanceVoices(int64_t samples);
    void followTimeline(int64_t tick);
    void prepLive();
    void fireTick();
    void takeTickEvents();
    void patternStarted(int pattern);
    TickPlace place() const;
    // Snapshots laid again after an edit, a slice per call (EngineRebuild.cpp).
    void rebuildSnapshots(int samples);
    bool rebuildMayRun() const;
    void startRebuild();
    void swapRebuild();
    // Live recording (EngineRecording.cpp).
    void recordNote(const PlayedNote& played);
    void recordPattern(int pattern);

    // Rendering.
    void runEvents(int count, float* const* outputs, const MidiEv* midi, int midiCount);
    void renderStretch(int from, int n, float* const* outputs);
    bool ledNow() const;
    void publishMeters(const Transport& t);

    int32_t sampleRate_ = 48000;
    int maxBlock_ = 1;
    Module song_;
    ChipRam chip_;
    Paula paula_;
    Replayer replayer_;
    bool chipStale_ = true;  // ChipRam must be reloaded from the song at the next reset

    CommandIntake intake_;
    TickClock clock_;
    Checkpoints checkpoints_;
    // The clock's epoch and the replayer's live changes as the last relocation
    // left them: while both hold, playback follows that relocation's timeline.
    uint64_t timelineEpoch_ = 0;
    uint64_t timelineLive_ = 0;
    // A chase of the timeline laid aside between calls, from the latest
    // snapshot towards where playback is, leaving snapshots as it goes.
    struct Rebuild {
        enum class Stage { Idle, Running, Stalled } stage = Stage::Idle;
        uint64_t generation = 0;  // the checkpoints' count it runs under
        int64_t tick = 0;         // the next tick it runs
        int64_t from = 0;         // the engine sample that tick starts on
        size_t inversions = 0;    // of the chip's journal, carried so far
        Checkpoints::Trail trail;
        Replayer replayer;
        std::array<PaulaVoice, kVoices> voices{};
        SynthTracks::Run synth;
        // Synth wave buffers as a chase has them: silent, as the song's reset left them.
        std::array<int8_t, kTracks * kSynthWaveBytes> waves{};
    };
    Rebuild rebuild_;
    MidiOut midiOut_;
    LiveNotes live_{params, song_, replayer_, paula_, midiOut_};
    SynthTracks synth_{params, clock_, live_};
    Recorder recorder_;
    BusMixer mixer_;
    TrackScopes scopes_;
    std::array<std::vector<float>, kTracks> trackBuffers_;
    MetersBuffer meters_;

    Transport own_{true, false, 125.0, 0.0};  // the last transport, extrapolated to this call
    PanelRequest panel_;
    std::atomic<int> selected_{0};  // also read by the message thread
    int queued_ = -1;
    int64_t sampleClock_ = 0;  // samples since preparation
    int now_ = 0;              // the sample of the present call being handled
};

}  // namespace vk77
