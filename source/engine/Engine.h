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
#include "chip/OutputStage.h"
#include "chip/Paula.h"
#include "engine/CommandIntake.h"
#include "engine/Meters.h"
#include "engine/MidiEv.h"
#include "engine/Params.h"
#include "engine/Replayer.h"
#include "engine/SpscRing.h"
#include "engine/Transport.h"
#include "song/Module.h"

namespace vk77 {

constexpr uint32_t kCommandRing = 8192;  // commands
constexpr uint32_t kStaging = 8192;      // commands
constexpr uint32_t kReturnRing = 16384;  // byte vectors
constexpr int kReturnWaiting = 64;       // byte vectors held back while the return ring is full
constexpr int kScopeStride = 8;          // samples per scope point
constexpr int kMidiOutLimit = 4096;      // MIDI output events per processor block
constexpr int kParkedNotes = 16;         // events ending notes, waiting for the next call
constexpr int kBendCentre = 8192;

enum class RunState : uint8_t {
    Stopped = 0,
    FollowHost = 1,  // SONG or PATTERN sync, host playing
    PanelPlay = 2,   // SONG or PATTERN sync, host stopped, the panel asked to play
    Free = 3,        // FREE: the song's own tempo on the CIA timer
};

// One tick of the Amiga's CIA timer at `bpm`, in 1/clock samples: the unit in
// which free-running tick times are kept so that they never drift.
int64_t ciaTickUnits(int32_t sampleRate, int bpm);

class Engine {
public:
    Params params;  // refreshed by the processor before every call

    Engine();
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // Message thread, with processing stopped.
    void prepare(double sampleRate, int maxBlock);
    void wire();
    void setSong(const Module& module);
    // Paula's clock and the four output stages from Board/Model, Clock and Voicing.
    void setBoard();
    void resetSong(int pos, int row, bool patternMode, int pattern);

    // Message thread: the document's ends of the queues. It pushes commands
    // (each owning its payloads from then on) and, when the ring is full,
    // keeps them until there is room; it pops the byte vectors the engine has
    // finished with and frees them.
    SpscRing<Command>& commandRing() { return commands_; }
    SpscRing<Bytes*>& returnRing() { return returns_; }
    // Frees every byte vector the engine has handed back; returns how many.
    int freeReturned();
    // The newest meters; false when none were published since the last read.
    bool readMeters(Meters& out) { return meters_.read(out); }

    // Audio thread. Adds `count` samples to the four stereo buses, outputs[2 x
    // bus + channel], which the caller has cleared. MIDI positions are relative
    // to this call; `offset` places the call within the processor's block.
    void processBlock(const Transport& transport, int count, float* const* outputs, const MidiEv* midi,
                      int midiCount, int offset);
    void applyStaged();
    // The present tick length in samples.
    double tickLength() const;

    // MIDI output. The list gathers the events of every call of one processor
    // block, positions within that block, until the processor clears it.
    const std::vector<MidiEv>& midiOut() const { return midiOut_; }
    void clearMidiOut() { midiOut_.clear(); }
    // Events lost to a full list over the engine's life; read by the message thread.
    int64_t midiDropped() const { return midiDropped_.load(std::memory_order_relaxed); }
    // Appends one event at sample `offset` of the present call.
    void emit(int offset, uint8_t status, uint8_t data1, uint8_t data2);
    // Ends every note the tracks hold (stop, relocation) and forgets the waiting ones.
    void allNotesOff();
    // Message thread, processing stopped: the held notes' note-offs go out at
    // the start of the next call, whatever song then plays.
    void parkNotes();
    // Audio thread, in place of processBlock while the host bypasses the
    // instrument: every note the tracks hold or have parked ends at the start
    // of the block, and nothing else is sent.
    void endNotesForBypass();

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
    RunState runState() const { return run_; }
    int64_t sampleClock() const { return sampleClock_; }
    // The modulation wheel as the track's synth voice reads it, 0..127.
    int wheel(int track) const { return wheel_[size_t(track)]; }

private:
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

    // A note played live on a track, and when it stops.
    struct LiveNote {
        int note = -1;  // the MIDI note and channel that started it; -1 none
        int channel = -1;
        int64_t gateEnd = -1;    // sample time; -1 none
        int64_t gateTicks = -1;  // ticks still to run; -1 none
    };

    // What a track has said on its MIDI channel.
    struct NoteOut {
        int held = -1;  // sounding note; -1 none
        int heldPeriod = 0;
        int pending = -1;  // note to send at the end of the tick; -1 none
        int pendingPeriod = 0;
        int channel = 0;  // of the held note and of the values below
        int lastCc = -1;  // volume controller value; -1 none sent
        int lastBend = kBendCentre;
    };

    struct BusMix {
        std::array<float, kTracks> left{};  // gain of each track
        std::array<float, kTracks> right{};
        bool any = false;  // some track reaches the bus
    };

    // Commands.
    void intake();
    void apply(const Command& c);
    void applyLaunch(int pattern);
    void giveBack(Bytes* bytes);
    void flushWaiting();
    void discardQueued();

    // Position and timing.
    Transport resolve(const Transport& host) const;
    void follow(const Transport& t);
    void followHost(const Transport& t, double samplesPerBeat, int ticksPerBeat);
    void relocate(double beat, double samplesPerBeat, int ticksPerBeat, bool patternMode);
    void startPanel(double samplesPerBeat, int ticksPerBeat);
    void startFree(bool fromPanel);
    void stop();
    void chase(int64_t ticks);
    void land();
    double gridBeat() const;
    int64_t dueSample(int64_t tick) const;
    int64_t nextTickSample() const;
    void fireTick();

    // Live notes, from MIDI input and the panel's jam command.
    void applyJam(const JamRequest& jam);
    void handleMidi(const MidiEv& e);
    void midiNoteOn(int channel, int note, int velocity);
    void midiNoteOff(int channel, int note);
    void moveWheel(int channel, int value);
    int trackOf(int channel) const;
    void playKey(int track, int channel, int note, int velocity);
    void playSlice(int track, int index, int velocity);
    void startLive(int track);
    double bytesToSamples(int track, int64_t bytes) const;
    void prepJam();
    void liveTakeover(int track);
    void armGate(int track, double gateSamples, double tickSamples);
    void endGate(int track);
    void countGates();
    double tickFraction() const;

    // MIDI output.
    void songNote(const TrigEvent& e);
    void cutNote(int track);
    void endNote(int track, int offset);
    void endIdleNotes(int from);
    void followChannels();
    void sendParked();
    void midiControllers();
    void sendVolume(int track);
    void sendBend(int track);

    // Rendering.
    void runEvents(int count, float* const* outputs, const MidiEv* midi, int midiCount);
    void updateMix();
    void renderStretch(int from, int n, float* const* outputs);
    bool ledNow() const;
    void publishMeters(const Transport& t);

    int32_t sampleRate_ = 48000;
    int maxBlock_ = 1;
    Module song_;
    ChipRam chip_;
    Paula paula_;
    Replayer replayer_;
    std::array<OutputStage, kBuses> stages_{};
    bool chipStale_ = true;  // ChipRam must be reloaded from the song at the next reset

    SpscRing<Command> commands_{kCommandRing};
    std::vector<Command> staged_;
    SpscRing<Bytes*> returns_{kReturnRing};
    std::array<Bytes*, kReturnWaiting> waiting_{};
    int waitingCount_ = 0;
    MetersBuffer meters_;

    RunState run_ = RunState::Stopped;
    Transport own_{true, false, 125.0, 0.0};  // the last transport, extrapolated to this call
    Grid grid_;
    int64_t freeNext_ = 0;  // the next free-running tick, in 1/clock samples

    int panelMode_ = kPanelStop;  // the panel's play request
    int panelPos_ = 0;
    int panelRow_ = 0;
    int panelPattern_ = 0;
    bool panelRestart_ = false;  // a renewed request restarts the song

    std::atomic<int> selected_{0};  // also read by the message thread
    int queued_ = -1;
    int cursorTrack_ = 0;
    int cursorSlot_ = 1;
    uint8_t cursorFlags_ = 0;
    int slice_ = -1;
    int sliceHits_ = 0;

    std::array<BusMix, kBuses> mix_{};
    std::array<std::vector<float>, kTracks> trackBuffers_;
    std::array<std::array<int8_t, kScopePoints>, kTracks> scope_{};  // a ring of scope points per track
    int64_t scopeSamples_ = 0;                                       // samples the scopes have seen
    std::array<float, kTracks> peaks_{};
    int64_t sampleClock_ = 0;  // samples since preparation
    int now_ = 0;              // the sample of the present call being handled
    int64_t lastTick_ = 0;     // sample time of the last tick
    bool chasing_ = false;     // ticks run silently: they say nothing on MIDI

    std::array<LiveNote, kTracks> live_{};
    std::array<uint8_t, kTracks> wheel_{};
    std::array<NoteOut, kTracks> out_{};
    std::vector<MidiEv> midiOut_;
    int midiOffset_ = 0;  // the present call's place in the processor's block
    std::atomic<int64_t> midiDropped_{0};
    std::array<MidiEv, kParkedNotes> parked_{};
    int parkedCount_ = 0;
};

}  // namespace vk77
