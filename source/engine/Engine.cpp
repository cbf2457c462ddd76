// Block processing and host sync.
//
// Each call first takes in the document's commands, then decides where the
// song is, then walks the block from event to event, rendering the voices in
// between.
//
// Where the song is. Following the host (SONG or PATTERN sync), ticks sit on a
// grid anchored to the host's beat: tick k falls on the sample
// anchorSample + round((k / ticksPerBeat - anchorBeat) x samplesPerBeat), so a
// host tempo change changes the tick length while the song's Fxx tempo is
// ignored (its speed is not). Every call compares the host's beat with the
// grid's; when they part by more than 2 ms' worth of beats (or the pattern
// mode or ticks per beat change) the engine relocates: it resets the song and
// chases the ticks that lie before the host's beat. A host beat before the
// song's start leaves the tick counter negative, and ticks only reach the
// replayer once it passes 0. Running free, ticks follow the Amiga's CIA timer
// at the song's own tempo, kept in 1/clock samples so that they never drift.
//
// The chase runs the replayer silently, moving each playing voice on by the
// bytes its tick's samples span, exactly as rendering would have moved it; it
// then bridges every voice from the level it had to the level it has now with
// one band-limited step, so a relocation never clicks and, once the step has
// passed, the song sounds exactly as if it had played from its start.
#include "engine/Engine.h"

#include <algorithm>
#include <cmath>

namespace vk77 {

namespace {

constexpr int64_t kCiaBase = 1773447;  // CIA timer counts per beat-minute: the timer value is this / bpm

int64_t ceilDiv(int64_t a, int64_t b) {
    return a >= 0 ? (a + b - 1) / b : -((-a) / b);
}

// The first tick at or after `beat`, allowing for the rounding of the host's position.
int64_t firstTickAt(double beat, int ticksPerBeat) {
    return int64_t(std::ceil(beat * ticksPerBeat - 1e-9));
}

}  // namespace

int64_t ciaTickUnits(int32_t sampleRate, int bpm) {
    return int64_t(sampleRate) * (kCiaBase / std::max(bpm, 1) + 1) * 5;
}

Engine::Engine() {
    staged_.reserve(kStaging);
    midiOut_.reserve(kMidiOutLimit);
    for (std::vector<float>& b : trackBuffers_) b.assign(size_t(maxBlock_), 0.0f);
    wire();
    setBoard();
    resetSong(0, 0, false, 255);
}

Engine::~Engine() {
    discardQueued();
    freeReturned();
    for (int i = 0; i < waitingCount_; ++i) delete waiting_[size_t(i)];
}

void Engine::prepare(double sampleRate, int maxBlock) {
    sampleRate_ = sampleRate > 0.0 ? int32_t(std::lround(sampleRate)) : 48000;
    maxBlock_ = std::max(maxBlock, 1);
    for (std::vector<float>& b : trackBuffers_) b.assign(size_t(maxBlock_), 0.0f);
    wire();
    staged_.reserve(kStaging);
    midiOut_.reserve(kMidiOutLimit);
    paula_.voices = {};
    setBoard();
    sampleClock_ = 0;
    run_ = RunState::Stopped;
    own_ = Transport{true, false, 125.0, 0.0};
    scope_ = {};
    peaks_ = {};
    parkNotes();
    resetSong(0, 0, false, 255);
}

void Engine::wire() {
    paula_.chip = &chip_;
    replayer_.wire(&song_, &paula_, &chip_);
    replayer_.onPattern = [this](int pattern) {
        if (!replayer_.patternMode) return;
        selected_ = pattern;
        queued_ = -1;
    };
    replayer_.onTrig = [this](const TrigEvent& e) { songNote(e); };
    replayer_.onCut = [this](int track) { cutNote(track); };
}

void Engine::setBoard() {
    paula_.prepare(sampleRate_, params.ntsc ? kNtscClock : kPalClock);
    const Voicing voicing = params.measured ? Voicing::Measured : Voicing::Schematic;
    for (OutputStage& stage : stages_) stage.setup(sampleRate_, params.model, voicing);
}

void Engine::setSong(const Module& module) {
    discardQueued();
    song_ = module;
    slice_ = -1;
    sliceHits_ = 0;
    selected_ = 0;
    queued_ = -1;
    peaks_ = {};
    scope_ = {};
    parkNotes();
    wheel_ = {};
    chipStale_ = true;
    resetSong(0, 0, false, 255);
    land();
    // The new song starts over wherever the host or the panel then is.
    run_ = RunState::Stopped;
}

void Engine::resetSong(int pos, int row, bool patternMode, int pattern) {
    if (chipStale_ || replayer_.chipDirty) {
        chip_.load(song_);
        chipStale_ = false;
        replayer_.chipDirty = false;
    }
    std::fill_n(chip_.chip.begin() + kSynthWaveAddress, kTracks * kSynthWaveBytes, int8_t(0));
    paula_.reset();
    replayer_.reset(pos, row, patternMode, pattern);
    live_ = {};
}

void Engine::processBlock(const Transport& transport, int count, float* const* outputs, const MidiEv* midi,
                          int midiCount, int offset) {
    if (count <= 0) return;
    now_ = 0;
    midiOffset_ = offset;
    sendParked();
    followChannels();
    intake();
    paula_.bits14 = params.bits14;
    updateMix();
    const Transport t = resolve(transport);
    follow(t);
    runEvents(count, outputs, midi, midiCount);

    sampleClock_ += count;
    // A stopped transport stays where it is: a host without a position then
    // resumes the song where it stopped, not where it would have been.
    const double moved = t.playing ? count * t.bpm / (60.0 * sampleRate_) : 0.0;
    own_ = Transport{true, t.playing, t.bpm, t.ppq + moved};
    for (OutputStage& stage : stages_) stage.flushDenormals();
    publishMeters(t);
}

Transport Engine::resolve(const Transport& host) const {
    const bool usable = host.valid && std::isfinite(host.ppq) && std::isfinite(host.bpm) && host.bpm > 0.0;
    Transport t = usable ? host : own_;
    // A host without a position still says whether it plays; the song then
    // runs on from the engine's own extrapolated position.
    t.playing = host.playing;
    t.bpm = std::clamp(t.bpm, 1.0, 999.0);
    return t;
}

void Engine::follow(const Transport& t) {
    const double samplesPerBeat = sampleRate_ * 60.0 / t.bpm;
    const int ticksPerBeat = std::clamp(params.lpb, 1, 64) * 6;
    if (t.playing) {
        panelMode_ = kPanelStop;
        panelRestart_ = false;
    }
    const bool panel = panelMode_ != kPanelStop;
    if (params.sync == SyncMode::Free) {
        if (!t.playing && !panel) {
            stop();
        } else if (run_ != RunState::Free || panelRestart_) {
            startFree(panel);
        }
    } else if (t.playing) {
        followHost(t, samplesPerBeat, ticksPerBeat);
    } else if (!panel) {
        stop();
    } else if (run_ != RunState::PanelPlay || panelRestart_) {
        startPanel(samplesPerBeat, ticksPerBeat);
    } else if (samplesPerBeat != grid_.samplesPerBeat || ticksPerBeat != grid_.ticksPerBeat) {
        // A new tempo or LPB carries on from the present beat; the panel has no other position.
        const double beat = gridBeat();
        const int64_t next =
            ticksPerBeat == grid_.ticksPerBeat ? grid_.next : firstTickAt(beat, ticksPerBeat);
        grid_ = Grid{sampleClock_, beat, samplesPerBeat, ticksPerBeat, next, grid_.patternMode};
    }
    panelRestart_ = false;
}

void Engine::followHost(const Transport& t, double samplesPerBeat, int ticksPerBeat) {
    const double beat = t.ppq - (std::clamp(params.startBar, 1, 999) - 1) * 4.0;
    const bool patternMode = params.sync == SyncMode::Pattern;
    const double tolerance = 0.002 * t.bpm / 60.0;  // beats: 2 ms
    if (run_ != RunState::FollowHost || patternMode != grid_.patternMode ||
        ticksPerBeat != grid_.ticksPerBeat || std::abs(beat - gridBeat()) > tolerance) {
        relocate(beat, samplesPerBeat, ticksPerBeat, patternMode);
    } else if (samplesPerBeat != grid_.samplesPerBeat) {
        grid_ = Grid{sampleClock_, beat, samplesPerBeat, ticksPerBeat, grid_.next, patternMode};
    }
}

void Engine::relocate(double beat, double samplesPerBeat, int ticksPerBeat, bool patternMode) {
    const int pattern = patternMode ? (queued_ >= 0 ? queued_ : selected_.load()) : 255;
    allNotesOff();
    resetSong(0, 0, patternMode, pattern);
    grid_ =
        Grid{sampleClock_, beat, samplesPerBeat, ticksPerBeat, firstTickAt(beat, ticksPerBeat), patternMode};
    if (grid_.next > 0) chase(grid_.next);
    land();
    lastTick_ = dueSample(grid_.next - 1);
    run_ = RunState::FollowHost;
}

void Engine::startPanel(double samplesPerBeat, int ticksPerBeat) {
    const bool patternMode = panelMode_ == kPanelPlayPattern;
    allNotesOff();
    resetSong(panelPos_, panelRow_, patternMode, patternMode ? panelPattern_ : 255);
    land();
    grid_ = Grid{sampleClock_, 0.0, samplesPerBeat, ticksPerBeat, 0, patternMode};
    lastTick_ = sampleClock_;
    run_ = RunState::PanelPlay;
}

void Engine::startFree(bool fromPanel) {
    const bool patternMode = fromPanel && panelMode_ == kPanelPlayPattern;
    allNotesOff();
    resetSong(fromPanel ? panelPos_ : 0, fromPanel ? panelRow_ : 0, patternMode,
              patternMode ? panelPattern_ : 255);
    land();
    freeNext_ = sampleClock_ * paula_.clock;
    lastTick_ = sampleClock_;
    run_ = RunState::Free;
}

void Engine::stop() {
    if (run_ == RunState::Stopped) return;
    run_ = RunState::Stopped;
    allNotesOff();
    for (PaulaVoice& v : paula_.voices) v.dmaActive = false;
    land();
}

// Runs ticks 0..ticks-1 of the grid without sound; the last one spans up to now.
void Engine::chase(int64_t ticks) {
    chasing_ = true;
    int64_t from = dueSample(0);
    for (int64_t k = 0; k < ticks; ++k) {
        replayer_.tickReplayer();
        const int64_t to = std::min(dueSample(k + 1), sampleClock_);
        for (int v = 0; v < kVoices; ++v) paula_.advanceSamples(v, to - from);
        from = to;
    }
    chasing_ = false;
}

// A voice without DMA has nothing to say since the reset: it lands on silence.
void Engine::land() {
    for (PaulaVoice& v : paula_.voices) {
        const double target = v.dmaActive ? v.level : 0.0;
        if (target != v.blep.dc) v.blep.step(target - v.blep.dc, 0.0);
        v.level = target;
    }
}

double Engine::gridBeat() const {
    return grid_.anchorBeat + double(sampleClock_ - grid_.anchorSample) / grid_.samplesPerBeat;
}

int64_t Engine::dueSample(int64_t tick) const {
    const double beats = double(tick) / grid_.ticksPerBeat - grid_.anchorBeat;
    return grid_.anchorSample + std::llround(beats * grid_.samplesPerBeat);
}

int64_t Engine::nextTickSample() const {
    return run_ == RunState::Free ? ceilDiv(freeNext_, paula_.clock) : dueSample(grid_.next);
}

void Engine::fireTick() {
    lastTick_ = sampleClock_ + now_;
    if (run_ == RunState::Free) {
        replayer_.tickReplayer();
        freeNext_ += ciaTickUnits(sampleRate_, replayer_.bpm);
    } else if (grid_.next++ >= 0) {
        replayer_.tickReplayer();
    } else {
        return;  // the song waits for its start
    }
    countGates();
    midiControllers();
}

double Engine::tickLength() const {
    if (run_ == RunState::Free || (run_ == RunState::Stopped && params.sync == SyncMode::Free)) {
        return double(ciaTickUnits(sampleRate_, replayer_.bpm)) / double(paula_.clock);
    }
    return grid_.samplesPerBeat / grid_.ticksPerBeat;
}

// From event to event: a due MIDI event comes first, then a tick, then a
// live note's gate end; the voices render up to the nearest of them.
void Engine::runEvents(int count, float* const* outputs, const MidiEv* midi, int midiCount) {
    const auto midiAt = [&](int i) { return std::clamp(midi[i].position, 0, count - 1); };
    int next = 0;  // MIDI event
    int done = 0;
    while (done < count) {
        now_ = done;
        const bool running = run_ != RunState::Stopped;
        if (next < midiCount && midiAt(next) <= done) {
            handleMidi(midi[next++]);
            midiControllers();
            continue;
        }
        if (running && nextTickSample() - sampleClock_ <= done) {
            fireTick();
            continue;
        }
        int64_t until = next < midiCount ? midiAt(next) : count;
        if (running) until = std::min(until, nextTickSample() - sampleClock_);
        for (int t = 0; t < kTracks; ++t) {
            const int64_t end = live_[size_t(t)].gateEnd;
            if (end < 0) continue;
            if (end - sampleClock_ <= done) {
                endGate(t);
            } else {
                until = std::min(until, end - sampleClock_);
            }
        }
        renderStretch(done, int(until - done), outputs);
        done = int(until);
    }
}

}  // namespace vk77
