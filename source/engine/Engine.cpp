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
//
// Rather than every tick from the song's start, a relocation replays only the
// ticks since the last position start it has seen before: at each position
// start, chases and host playback alike leave a snapshot of the replayer, the
// voices' DMA state and the invert loop's count of chip changes (Checkpoints).
// A snapshot serves only relocations whose ticks fall the same way (tempo,
// ticks per beat, the grid's sub-sample phase) from the same reset; playback
// stops leaving snapshots once anything but the song has moved it (a live
// note, a launch, a new tempo, a board change). An edit drops them all, save
// a cell edit: it drops only those taken after the song first reached the
// cell's pattern, and playback that has reached it leaves no more; a chase
// laid aside between calls then lays them again behind playback
// (EngineRebuild.cpp). Playing from elsewhere (the panel, free running)
// writes the chip's journal anew, so only the snapshots from before the
// song's first inversion stay; none is taken once the journal is full.
//
// What a tick did beyond the voices' registers (triggers, cuts, pattern
// starts) the replayer hands over as a list once the tick is done; the engine
// passes it on to the MIDI output and the pattern selection.
#include "engine/Engine.h"

#include <algorithm>
#include <cmath>

#include "synth/AhxWaves.h"

namespace vk77 {

Engine::Engine() {
    paula_.chip = &chip_;
    replayer_.wire(&song_, &paula_, &chip_, &synth_);
    for (std::vector<float>& b : trackBuffers_) b.assign(size_t(maxBlock_), 0.0f);
    setBoard();
    resetSong(0, 0, false, 255);
}

void Engine::prepare(double sampleRate, int maxBlock) {
    sampleRate_ = sampleRate > 0.0 ? int32_t(std::lround(sampleRate)) : 48000;
    maxBlock_ = std::max(maxBlock, 1);
    for (std::vector<float>& b : trackBuffers_) b.assign(size_t(maxBlock_), 0.0f);
    paula_.voices = {};
    ahx::waves();  // built once per process, here and not on the audio thread
    synth_.prepare(sampleRate_);
    setBoard();
    checkpoints_.clear();
    sampleClock_ = 0;
    clock_.reset();
    own_ = Transport{true, false, 125.0, 0.0};
    scopes_.reset();
    midiOut_.park();
    resetSong(0, 0, false, 255);
}

void Engine::setBoard() {
    const int64_t paulaClock = params.ntsc ? kNtscClock : kPalClock;
    if (paulaClock != paula_.clock) checkpoints_.leave(clock_.grid().next);
    paula_.prepare(sampleRate_, paulaClock);
    clock_.prepare(sampleRate_, paulaClock);
    mixer_.prepare(sampleRate_, params.model, params.measured ? Voicing::Measured : Voicing::Schematic);
}

void Engine::setSong(const Module& module) {
    intake_.reset();
    song_ = module;
    checkpoints_.clear();
    live_.clear();
    selected_ = 0;
    queued_ = -1;
    scopes_.reset();
    midiOut_.park();
    chipStale_ = true;
    resetSong(0, 0, false, 255);
    paula_.land();
    // The new song starts over wherever the host or the panel then is.
    clock_.stop();
}

void Engine::resetSong(int pos, int row, bool patternMode, int pattern, const Checkpoints::Snapshot* from) {
    if (chipStale_) {
        chip_.load(song_);
        chipStale_ = false;
    } else {
        chip_.rewind(song_, from ? from->inversions : 0);  // only what the invert loop changed
    }
    chip_.clearSynthWaves();
    paula_.reset();
    replayer_.reset(pos, row, patternMode, pattern);
    live_.reset();
    if (from == nullptr) return;
    replayer_ = from->replayer;
    paula_.voices = from->voices;
    synth_.restore(from->synth);
    patternStarted(replayer_.pattern);  // as the pattern starts before the snapshot did
}

void Engine::processBlock(const Transport& transport, int count, float* const* outputs, const MidiEv* midi,
                          int midiCount, int offset) {
    if (count <= 0) return;
    now_ = 0;
    midiOut_.beginCall(offset, params);
    intake_.process([this](const Command& c) { apply(c); });
    if (params.bits14 != paula_.bits14) checkpoints_.leave(clock_.grid().next);
    paula_.bits14 = params.bits14;
    mixer_.route(params);
    const Transport t = resolve(transport);
    follow(t);
    runEvents(count, outputs, midi, midiCount);
    rebuildSnapshots(count);

    sampleClock_ += count;
    // A stopped transport stays where it is: a host without a position then
    // resumes the song where it stopped, not where it would have been.
    const double moved = t.playing ? count * t.bpm / (60.0 * sampleRate_) : 0.0;
    own_ = Transport{true, t.playing, t.bpm, t.ppq + moved};
    mixer_.flushDenormals();
    publishMeters(t);
}

void Engine::apply(const Command& c) {
    applyCommand(song_, c);
    if (const auto* cell = c.get<CellEdit>()) {
        checkpoints_.cellEdited(cell->pattern, replayer_, clock_.grid().next);
        // A rebuild that has read the pattern starts again from the latest snapshot.
        if (cell->pattern >= 0 && cell->pattern < kMaxPatterns &&
            rebuild_.replayer.reached.test(size_t(cell->pattern)))
            rebuild_.stage = Rebuild::Stage::Idle;
    } else if (!isLiveRequest(c.kind())) {
        checkpoints_.clear();
    }
    if (const auto* data = c.get<SampleDataEdit>()) {
        chip_.loadRegion(song_, data->slot);
    } else if (const auto* cursor = c.get<CursorRequest>()) {
        live_.setCursor(*cursor);
        recorder_.arm(cursor->flags);
    } else if (const auto* request = c.get<TransportRequest>()) {
        panel_.mode = std::clamp(request->mode, kPanelStop, kPanelPlayPattern);
        panel_.pos = request->position;
        panel_.row = request->row;
        panel_.pattern = std::clamp(request->pattern, 0, kMaxPatterns - 1);
        if (request->mode > kPanelStop) panel_.restart = true;
    } else if (const auto* jam = c.get<JamRequest>()) {
        prepLive();
        live_.jam(*jam, place());
    } else if (const auto* request = c.get<LaunchRequest>()) {
        if (request->pattern >= 0 && request->pattern < kMaxPatterns) launch(request->pattern);
    }
}

// While a pattern plays in pattern mode a launch waits for the next pattern start.
void Engine::launch(int pattern) {
    if (clock_.state() != RunState::Stopped && replayer_.patternMode) {
        queued_ = pattern;
        replayer_.queuePattern(pattern);
    } else {
        selected_ = pattern;
    }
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
        panel_.mode = kPanelStop;
        panel_.restart = false;
    }
    const bool panel = panel_.mode != kPanelStop;
    const RunState run = clock_.state();
    if (params.sync == SyncMode::Free) {
        if (!t.playing && !panel) {
            stop();
        } else if (run != RunState::Free || panel_.restart) {
            startFree(panel);
        }
    } else if (t.playing) {
        followHost(t, samplesPerBeat, ticksPerBeat);
    } else if (!panel) {
        stop();
    } else if (run != RunState::PanelPlay || panel_.restart) {
        startPanel(samplesPerBeat, ticksPerBeat);
    } else if (samplesPerBeat != clock_.grid().samplesPerBeat || ticksPerBeat != clock_.grid().ticksPerBeat) {
        // A new tempo or LPB carries on from the present beat; the panel has no other position.
        clock_.retempo(sampleClock_, clock_.beat(sampleClock_), samplesPerBeat, ticksPerBeat);
    }
    panel_.restart = false;
}

void Engine::followHost(const Transport& t, double samplesPerBeat, int ticksPerBeat) {
    const double beat = t.ppq - (std::clamp(params.startBar, 1, 999) - 1) * 4.0;
    const bool patternMode = params.sync == SyncMode::Pattern;
    const double tolerance = 0.002 * t.bpm / 60.0;  // beats: 2 ms
    const TickClock::Grid& grid = clock_.grid();
    if (clock_.state() != RunState::FollowHost || patternMode != grid.patternMode ||
        ticksPerBeat != grid.ticksPerBeat || std::abs(beat - clock_.beat(sampleClock_)) > tolerance) {
        relocate(beat, samplesPerBeat, ticksPerBeat, patternMode);
    } else if (samplesPerBeat != grid.samplesPerBeat) {
        clock_.retempo(sampleClock_, beat, samplesPerBeat, ticksPerBeat);
    }
}

void Engine::relocate(double beat, double samplesPerBeat, int ticksPerBeat, bool patternMode) {
    const int pattern = patternMode ? (queued_ >= 0 ? queued_ : selected_.load()) : 255;
    midiOut_.allNotesOff(now_);
    const int64_t ticks = clock_.followFrom(sampleClock_, beat, samplesPerBeat, ticksPerBeat, patternMode);
    const Checkpoints::Timeline timeline{samplesPerBeat, ticksPerBeat, gridPhase(beat, samplesPerBeat),
                                         patternMode,    pattern,      paula_.clock,
                                         paula_.bits14};
    const Checkpoints::Snapshot* from = checkpoints_.follow(timeline, ticks);
    resetSong(0, 0, patternMode, pattern, from);
    chase(from ? from->tick : 0, ticks);
    paula_.land();
    timelineEpoch_ = clock_.epoch();
    timelineLive_ = replayer_.liveChanges();
}

void Engine::startPanel(double samplesPerBeat, int ticksPerBeat) {
    const bool patternMode = panel_.mode == kPanelPlayPattern;
    midiOut_.allNotesOff(now_);
    checkpoints_.restartJournal();
    resetSong(panel_.pos, panel_.row, patternMode, patternMode ? panel_.pattern : 255);
    paula_.land();
    clock_.startPanel(sampleClock_, samplesPerBeat, ticksPerBeat, patternMode);
}

void Engine::startFree(bool fromPanel) {
    const bool patternMode = fromPanel && panel_.mode == kPanelPlayPattern;
    midiOut_.allNotesOff(now_);
    checkpoints_.restartJournal();
    resetSong(fromPanel ? panel_.pos : 0, fromPanel ? panel_.row : 0, patternMode,
              patternMode ? panel_.pattern : 255);
    paula_.land();
    clock_.startFree(sampleClock_);
}

void Engine::stop() {
    if (clock_.state() == RunState::Stopped) return;
    clock_.stop();
    midiOut_.allNotesOff(now_);
    paula_.dmaOff(0xF);
    paula_.land();
}

// Runs ticks first..ticks-1 of the grid without sound; the last one spans up
// to now. A chase only finds where the song is: it says nothing on MIDI.
// Synth voices run their frames on the samples they would have played on,
// but write their waves only over the chase's last stretch, which is long
// enough for every voice to read a word of the wave it now plays.
void Engine::chase(int64_t first, int64_t ticks) {
    const int64_t end = sampleClock_;
    const int64_t longestWord = 3 * 65536 * int64_t(sampleRate_) / paula_.clock + 1;  // samples
    synth_.startChase();
    int64_t from = clock_.dueSample(first);
    for (int64_t k = first; k < ticks; ++k) {
        const int64_t to = std::min(clock_.dueSample(k + 1), end);
        if (to > end - longestWord) synth_.endChase(replayer_);
        chaseStep(k, from, to);
        for (const TickEvent& e : replayer_.events()) {
            if (const auto* start = std::get_if<PatternStart>(&e)) patternStarted(start->pattern);
        }
        from = to;
    }
    synth_.endChase(replayer_);
}

// Tick `tick` of a chase, from engine sample `from` to `to`; at a position
// start it first leaves a snapshot.
void Engine::chaseStep(int64_t tick, int64_t from, int64_t to) {
    if (replayer_.startsPattern()) checkpoints_.positionStart(tick, replayer_, paula_, chip_, synth_);
    synth_.beginTick(from);
    replayer_.tickReplayer();
    chaseTick(from, to);
}

// One chased tick: the voices move on as rendering would move them, stopping
// at each clocked synth frame, which may change their period or volume.
void Engine::chaseTick(int64_t from, int64_t to) {
    int64_t at = from;
    for (int64_t frame = synth_.nextFrame(replayer_); frame < to; frame = synth_.nextFrame(replayer_)) {
        advanceVoices(std::max<int64_t>(frame - at, 0));
        at = std::max(at, frame);
        synth_.runFrames(replayer_, at);
    }
    advanceVoices(to - at);
}

void Engine::advanceVoices(int64_t samples) {
    for (int v = 0; v < kVoices; ++v) paula_.advanceSamples(v, samples);
}

void Engine::fireTick() {
    const int64_t tick = clock_.grid().next;
    if (!clock_.fire(sampleClock_ + now_)) return;  // the song waits for its start
    if (checkpoints_.recording()) followTimeline(tick);
    synth_.beginTick(sampleClock_ + now_);
    replayer_.tickReplayer();
    clock_.ticked(replayer_.bpm);
    takeTickEvents();
    live_.countGates();
    midiOut_.process(params, replayer_, now_);
}

// Before each tick of playback: while it has been the song's own since the
// last relocation, a position start leaves a snapshot for later relocations.
void Engine::followTimeline(int64_t tick) {
    if (clock_.state() != RunState::FollowHost || clock_.epoch() != timelineEpoch_ ||
        replayer_.liveChanges() != timelineLive_) {
        checkpoints_.leave(tick);
    } else if (replayer_.startsPattern()) {
        checkpoints_.positionStart(tick, replayer_, paula_, chip_, synth_);
    }
}

// Live notes are not echoed on MIDI.
void Engine::takeTickEvents() {
    for (const TickEvent& e : replayer_.events()) {
        if (const auto* trig = std::get_if<TrigEvent>(&e)) {
            if (!trig->jamTrigger) midiOut_.trigger(*trig, params, now_);
        } else if (const auto* cut = std::get_if<NoteCut>(&e)) {
            midiOut_.takeover(cut->track, now_);
        } else if (const auto* start = std::get_if<PatternStart>(&e)) {
            patternStarted(start->pattern);
            recordPattern(start->pattern);
        }
    }
}

// In pattern mode the pattern that starts becomes the selected one.
void Engine::patternStarted(int pattern) {
    if (!replayer_.patternMode) return;
    selected_ = pattern;
    queued_ = -1;
}

double Engine::tickLength() const {
    return clock_.tickLength(replayer_.bpm, params.sync == SyncMode::Free);
}

// A live note on a stopped engine: its synth runs on the idle clock.
void Engine::prepLive() {
    if (clock_.state() == RunState::Stopped) synth_.startIdle(sampleClock_ + now_);
}

TickPlace Engine::place() const {
    const RunState run = clock_.state();
    if (run == RunState::Stopped && synth_.idling()) {
        return TickPlace{now_, sampleClock_ + now_, false, false, synth_.idleTickLength(), synth_.lastTick(),
                         true};
    }
    return TickPlace{now_,         sampleClock_ + now_, run != RunState::Stopped, clock_.ticking(),
                     tickLength(), clock_.lastTick()};
}

// From event to event: a due MIDI event comes first, then a tick (or, while
// stopped, a tick of the synth's idle clock), then the clocked synth frames
// due, then a live note's gate end; the voices render up to the nearest of them.
void Engine::runEvents(int count, float* const* outputs, const MidiEv* midi, int midiCount) {
    const auto midiAt = [&](int i) { return std::clamp(midi[i].position, 0, count - 1); };
    int next = 0;  // MIDI event
    int done = 0;
    while (done < count) {
        now_ = done;
        const int64_t now = sampleClock_ + done;
        const bool running = clock_.state() != RunState::Stopped;
        if (next < midiCount && midiAt(next) <= done) {
            prepLive();
            const MidiOutcome outcome = live_.process(midi[next++], place());
            if (outcome.pattern >= 0) launch(outcome.pattern);
            if (outcome.played) recordNote(outcome.note);
            midiOut_.process(params, replayer_, now_);
            continue;
        }
        if (running && clock_.nextTick() <= now) {
            fireTick();
            continue;
        }
        if (!running && synth_.nextIdleTick() <= now) {
            synth_.idleTick(replayer_, now);
            continue;
        }
        int64_t until = next < midiCount ? midiAt(next) : count;
        if (running || synth_.idling()) {
            synth_.runFrames(replayer_, now);
            const int64_t tick = running ? clock_.nextTick() : synth_.nextIdleTick();
            until = std::min({until, tick - sampleClock_, synth_.nextFrame(replayer_) - sampleClock_});
        }
        live_.endGatesDue(now);
        if (const int64_t gateEnd = live_.nextGateEnd(); gateEnd >= 0) {
            until = std::min(until, gateEnd - sampleClock_);
        }
        renderStretch(done, int(until - done), outputs);
        done = int(until);
    }
}

bool Engine::ledNow() const {
    switch (params.led) {
        case LedMode::On:
            return true;
        case LedMode::Off:
            return false;
        case LedMode::Song:
            break;
    }
    return replayer_.ledFilter;
}

void Engine::renderStretch(int from, int n, float* const* outputs) {
    const bool led = ledNow();
    std::array<const float*, kTracks> tracks{};
    for (int t = 0; t < kTracks; ++t) tracks[size_t(t)] = trackBuffers_[size_t(t)].data();
    while (n > 0) {
        const int m = std::min(n, maxBlock_);
        std::array<int32_t, kTracks> idle{};
        for (int t = 0; t < kTracks; ++t)
            idle[size_t(t)] = paula_.render(t, trackBuffers_[size_t(t)].data(), m);
        scopes_.process(tracks, m);
        midiOut_.endIdleNotes(idle, from);
        mixer_.process(tracks, m, outputs, from, led);
        from += m;
        n -= m;
    }
}

void Engine::publishMeters(const Transport& t) {
    Meters& m = meters_.back();
    m.playing = clock_.state() != RunState::Stopped;
    m.pos = replayer_.shownPos;
    m.pattern = replayer_.shownPattern;
    m.row = replayer_.shownRow;
    m.tick = replayer_.tick;
    m.speed = int32_t(replayer_.speed);
    scopes_.publish(m);
    m.sampleClock = sampleClock_;
    m.patternSync = params.sync == SyncMode::Pattern;
    m.selected = selected_;
    m.queued = queued_;
    m.slice = live_.slice();
    m.sliceHits = live_.sliceHits();
    const bool synced = params.sync != SyncMode::Free;
    m.bpm = synced ? t.bpm : double(replayer_.bpm);
    m.lpb = synced ? params.lpb : 4;
    meters_.publish();
}

}  // namespace vk77
