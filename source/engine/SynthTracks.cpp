// Synth voices on the tracks.
//
// An instrument with clock 0 runs one frame at the end of every tick. A
// clocked one runs `clock` x 50 frames a second: its frame phase counts the
// frames run in the present tick, frame p falls p / F of the way through a
// tick of F frames (so frames are evenly spaced whatever the tempo), frames a
// tick left undone run at the start of the next, and the remainder carries
// over. A note started on a tick runs its first frame at once; one started
// live between ticks runs it at once too, with its phase taken from where in
// the tick it fell, so its frames stay on the grid.
//
// Each frame reads the track's volume first, so Cxx, volume slides and
// tremolo act on the synth, and afterwards scales the track's period by the
// synth's pitch, so slides, vibrato and arpeggio act on it too.
#include "engine/SynthTracks.h"

#include <algorithm>
#include <cmath>

#include "engine/LiveNotes.h"
#include "song/PeriodTables.h"

namespace vk77 {

namespace {

constexpr int kDefaultNotePeriod = 428;

int8_t* waveBuffer(Replayer& r, int t) {
    return r.chip->chip.data() + kSynthWaveAddress + uint32_t(t) * kSynthWaveBytes;
}

// The channel volume against the slot's own volume: a quieter note is a softer one.
int velocityOf(const Replayer& r, int t) {
    const int slotVolume = r.song->samples[r.synthSlot[size_t(t)]].volume;
    if (slotVolume == 0) return 127;
    return std::clamp(int(std::lround(r.channels[size_t(t)].volume * 127.0 / slotVolume)), 0, 127);
}

}  // namespace

SynthTracks::SynthTracks(const Params& params, const TickClock& clock, const LiveNotes& live)
    : params_(params), clock_(clock), live_(live) {}

void SynthTracks::prepare(int32_t sampleRate) {
    sampleRate_ = sampleRate;
    idleTickSamples_ = std::max(1, sampleRate / 50);
    tickSamples_ = double(idleTickSamples_);
}

void SynthTracks::reset() {
    for (Track& tr : tracks_) {
        tr.voice.reset();
        tr.triggered = tr.velocityTaken = false;
        tr.phase = 0.0;
    }
    idle_ = false;
}

const SynthIns& SynthTracks::instrument(const Replayer& r, int t) {
    return r.song->synths[r.synthSlot[size_t(t)]];
}

// A note on a sample slot ends the synth on its track; so does turning the instrument off.
bool SynthTracks::sounding(const Replayer& r, int t) const {
    return r.slotKind[size_t(t)] == 1 && instrument(r, t).active && tracks_[size_t(t)].voice.playing;
}

double SynthTracks::framesPerTick(const SynthIns& ins) const {
    return ins.clock * 50.0 * tickSamples_ / sampleRate_;
}

double SynthTracks::samplesPerFrame(const SynthIns& ins) const {
    return sampleRate_ / (ins.clock * 50.0);
}

int64_t SynthTracks::frameDue(const Replayer& r, int t) const {
    const SynthIns& ins = instrument(r, t);
    const double phase = tracks_[size_t(t)].phase;
    if (ins.clock == 0 || !(phase < framesPerTick(ins))) return kNever;
    return lastTick_ + int64_t(std::ceil(phase * samplesPerFrame(ins) - 1e-6));
}

int64_t SynthTracks::nextFrame(const Replayer& r) const {
    int64_t next = kNever;
    for (int t = 0; t < kTracks; ++t)
        if (sounding(r, t)) next = std::min(next, frameDue(r, t));
    return next;
}

void SynthTracks::runFrames(Replayer& r, int64_t at) {
    for (int t = 0; t < kTracks; ++t) {
        while (sounding(r, t) && frameDue(r, t) <= at) {
            frame(r, t, idle_);
            tracks_[size_t(t)].phase += 1.0;
        }
    }
}

void SynthTracks::clockFlush(Replayer& r) {
    for (int t = 0; t < kTracks; ++t) {
        if (!sounding(r, t) || instrument(r, t).clock == 0) continue;
        const double perTick = framesPerTick(instrument(r, t));
        double& phase = tracks_[size_t(t)].phase;
        while (phase < perTick && sounding(r, t)) {
            frame(r, t, idle_);
            phase += 1.0;
        }
        phase -= perTick;
    }
}

void SynthTracks::synthTickEnd(Replayer& r) {
    tickEnd(r, false);
}

void SynthTracks::tickEnd(Replayer& r, bool stopped) {
    for (int t = 0; t < kTracks; ++t) {
        if (!sounding(r, t)) continue;
        Track& tr = tracks_[size_t(t)];
        if (instrument(r, t).clock == 0) {
            frame(r, t, stopped);
        } else if (tr.triggered) {
            frame(r, t, stopped);
            tr.phase = 1.0;
        } else {
            out(r, t);
        }
    }
    tickSamples_ =
        stopped ? double(idleTickSamples_) : clock_.tickLength(r.bpm, params_.sync == SyncMode::Free);
}

void SynthTracks::noteOn(Replayer&, int track, const SynthIns& ins, int note) {
    Track& tr = tracks_[size_t(track)];
    tr.voice.noteOn(ins, note);
    tr.triggered = true;
    tr.velocityTaken = false;
}

void SynthTracks::waveOffset(Replayer&, int track, uint8_t param) {
    tracks_[size_t(track)].voice.waveOffset(param);
}

void SynthTracks::liveNote(Replayer& r, int track) {
    if (!sounding(r, track)) return;
    const SynthIns& ins = instrument(r, track);
    Track& tr = tracks_[size_t(track)];
    if (ins.clock != 0) tr.phase = r.jamPhase * framesPerTick(ins);
    frame(r, track, idle_);
    if (ins.clock != 0) tr.phase += 1.0;
}

void SynthTracks::frame(Replayer& r, int t, bool stopped) {
    Track& tr = tracks_[size_t(t)];
    SynthVoice& v = tr.voice;
    const SynthIns& ins = instrument(r, t);
    tr.triggered = false;
    if (v.extActive) {
        if (!tr.velocityTaken) v.velocity = velocityOf(r, t);
        tr.velocityTaken = true;
        v.wheel = live_.wheel(t);
    }
    const int volume = std::clamp<int>(r.trackVolume[size_t(t)], 0, kFullVolume);
    v.insVolume = volume;
    const int perRow =
        ins.clock == 0 ? int(r.speed) : std::max(1, int(std::lround(r.speed * framesPerTick(ins))));
    v.frame(ins, !stopped && nextRowHasSlot(r, t), perRow);
    // The list's volume commands set the track's volume for the tracker's effects that follow.
    if (v.insVolume != volume) {
        r.channels[size_t(t)].volume = int8_t(v.insVolume);
        r.trackVolume[size_t(t)] = int16_t(v.insVolume);
    }
    out(r, t);
    if (!chasing_ && v.newWave) writeWave(r, t);
}

void SynthTracks::out(Replayer& r, int t) {
    SynthVoice& v = tracks_[size_t(t)].voice;
    v.insVolume = std::clamp<int>(r.trackVolume[size_t(t)], 0, kFullVolume);
    v.updateVolume(instrument(r, t));
    const int notePeriod = r.synthPeriod[size_t(t)] > 0 ? r.synthPeriod[size_t(t)] : kDefaultNotePeriod;
    const int trackPeriod = r.trackPeriod[size_t(t)] != 0 ? r.trackPeriod[size_t(t)] : notePeriod;
    const long period = std::lround(double(trackPeriod) * v.outPeriod / notePeriod);
    PaulaVoice& voice = r.paula->voices[size_t(t)];
    voice.period = int32_t(std::clamp<long>(period, kPeriodFloor, 65535));
    voice.volume = uint16_t(std::clamp(v.outVolume, 0, kFullVolume));
}

void SynthTracks::writeWave(Replayer& r, int t) {
    const SynthIns& ins = instrument(r, t);
    const int waveSlot = ins.waveSlot - 1;
    const int8_t* sample = nullptr;
    int32_t length = 0;
    if (waveSlot >= 0 && r.song->samples[size_t(waveSlot)].length > 0) {
        sample = r.song->chip.data() + slotAddress(waveSlot);
        length = r.song->samples[size_t(waveSlot)].length;
    }
    tracks_[size_t(t)].voice.writeBuffer(waveBuffer(r, t), sample, length);
}

void SynthTracks::endChase(Replayer& r) {
    if (!chasing_) return;
    chasing_ = false;
    for (int t = 0; t < kTracks; ++t)
        if (sounding(r, t)) writeWave(r, t);
}

void SynthTracks::startIdle(int64_t at) {
    if (!idle_) lastTick_ = at;
    idle_ = true;
    tickSamples_ = double(idleTickSamples_);
}

void SynthTracks::idleTick(Replayer& r, int64_t at) {
    lastTick_ = at;
    clockFlush(r);
    tickEnd(r, true);
    bool any = false;
    for (int t = 0; t < kTracks; ++t) any = any || sounding(r, t);
    idle_ = any;
}

bool SynthTracks::nextRowHasSlot(const Replayer& r, int t) {
    int pattern = r.pattern;
    if (r.patternMode && r.newPattern && r.pendingPattern >= 0 && r.pendingPattern < kMaxPatterns)
        pattern = r.pendingPattern;
    if (pattern < 0 || pattern >= kMaxPatterns || r.row < 0 || r.row >= kRows) return false;
    const uint8_t slot = r.song->patterns[size_t(cellIndex(pattern, r.row, t))].sample;
    return slot >= 1 && slot <= kSlots;
}

}  // namespace vk77
