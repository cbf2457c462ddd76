// MIDI output: a track in MIDI or BOTH mode sends its song notes on its
// channel, with a volume controller and a pitch bend that follows the
// replayer's slides and vibrato. Every note sent is ended before it is
// forgotten, so a receiving synth never hangs on one.
#include <algorithm>
#include <cmath>

#include "engine/Engine.h"
#include "song/PeriodTables.h"

namespace vk77 {

namespace {

constexpr uint8_t kNoteOff = 0x80;
constexpr uint8_t kNoteOn = 0x90;
constexpr uint8_t kController = 0xB0;
constexpr uint8_t kPitchBend = 0xE0;
constexpr int kLastController = 127;  // Volume_CC above it sends no controller

bool sendsMidi(OutMode mode) {
    return mode != OutMode::Audio;
}

}  // namespace

void Engine::emit(int offset, uint8_t status, uint8_t data1, uint8_t data2) {
    if (midiOut_.size() >= size_t(kMidiOutLimit)) {
        midiDropped_.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    midiOut_.push_back(MidiEv{midiOffset_ + offset, status, data1, data2});
}

// Live notes are not echoed, and a chase only finds where the song is.
void Engine::songNote(const TrigEvent& e) {
    if (e.jamTrigger || chasing_) return;
    liveTakeover(e.track);
    if (!sendsMidi(params.outMode[size_t(e.track)])) return;
    NoteOut& out = out_[size_t(e.track)];
    // The note-on waits for the end of the tick, when the row's Cxx has set its velocity.
    out.pending = std::clamp(params.c2Note - 12 + nearestNoteIndex(e.period), 0, 127);
    out.pendingPeriod = e.period;
}

// A cut on the trigger's own tick also drops the note still waiting to go out.
void Engine::cutNote(int track) {
    if (!chasing_) liveTakeover(track);
}

void Engine::endNote(int track, int offset) {
    NoteOut& out = out_[size_t(track)];
    if (out.held < 0) return;
    const auto channel = uint8_t(out.channel);
    emit(offset, kNoteOff | channel, uint8_t(out.held), 0);
    if (out.lastBend != kBendCentre) emit(offset, kPitchBend | channel, 0, 64);
    out.lastBend = kBendCentre;
    out.held = -1;
}

// A one-shot sample that runs out ends its note on that very sample, not at
// the next row; several end in the order they ran out.
void Engine::endIdleNotes(int from) {
    for (;;) {
        int first = -1;
        for (int t = 0; t < kTracks; ++t) {
            const int32_t at = paula_.voices[size_t(t)].idleIndex;
            if (at < 0 || out_[size_t(t)].held < 0) continue;
            if (first < 0 || at < paula_.voices[size_t(first)].idleIndex) first = t;
        }
        if (first < 0) return;
        endNote(first, from + paula_.voices[size_t(first)].idleIndex);
    }
}

// Parameters change between calls: a track moved to another channel, or
// back to audio only, ends its note where it sent it.
void Engine::followChannels() {
    for (int t = 0; t < kTracks; ++t) {
        NoteOut& out = out_[size_t(t)];
        const int channel = params.midiChannel[size_t(t)] & 0x0F;
        if (channel == out.channel && sendsMidi(params.outMode[size_t(t)])) continue;
        liveTakeover(t);
        if (channel == out.channel) continue;
        out.channel = channel;
        out.lastCc = -1;  // the new channel has heard nothing from us
    }
}

void Engine::allNotesOff() {
    for (int t = 0; t < kTracks; ++t) {
        liveTakeover(t);
        out_[size_t(t)].lastCc = -1;
    }
}

void Engine::parkNotes() {
    const auto park = [this](uint8_t status, uint8_t data1, uint8_t data2) {
        if (parkedCount_ < kParkedNotes) parked_[size_t(parkedCount_++)] = MidiEv{0, status, data1, data2};
    };
    for (NoteOut& out : out_) {
        const auto channel = uint8_t(out.channel);
        if (out.held >= 0) park(kNoteOff | channel, uint8_t(out.held), 0);
        // The next note must not start bent: its trigger will not know it was.
        if (out.held >= 0 && out.lastBend != kBendCentre) park(kPitchBend | channel, 0, 64);
        out = NoteOut{};
    }
}

void Engine::endNotesForBypass() {
    now_ = 0;
    midiOffset_ = 0;
    sendParked();
    allNotesOff();
}

void Engine::sendParked() {
    for (int i = 0; i < parkedCount_; ++i) {
        const MidiEv& e = parked_[size_t(i)];
        emit(0, e.status, e.data1, e.data2);
    }
    parkedCount_ = 0;
}

void Engine::midiControllers() {
    for (int t = 0; t < kTracks; ++t) {
        NoteOut& out = out_[size_t(t)];
        if (out.pending >= 0) {
            sendVolume(t);
            const int velocity = std::clamp(2 * replayer_.channels[size_t(t)].volume, 1, 127);
            emit(now_, kNoteOn | uint8_t(out.channel), uint8_t(out.pending), uint8_t(velocity));
            out.held = out.pending;
            out.heldPeriod = out.pendingPeriod;
            out.pending = -1;
        }
        if (out.held < 0) continue;
        sendBend(t);
        sendVolume(t);
    }
}

void Engine::sendVolume(int track) {
    if (params.volumeCc < 0 || params.volumeCc > kLastController) return;
    NoteOut& out = out_[size_t(track)];
    const int value = std::min(2 * replayer_.trackVolume[size_t(track)], 127);
    if (value == out.lastCc) return;
    emit(now_, kController | uint8_t(out.channel), uint8_t(params.volumeCc), uint8_t(value));
    out.lastCc = value;
}

void Engine::sendBend(int track) {
    NoteOut& out = out_[size_t(track)];
    const int present = replayer_.trackPeriod[size_t(track)];
    if (present <= 0 || out.heldPeriod <= 0) return;
    const double semitones = std::log2(double(out.heldPeriod) / present) * 12.0;
    const long steps = std::lround(semitones / std::clamp(params.bendRange, 1, 24) * kBendCentre);
    const int bend = int(std::clamp(steps, -long(kBendCentre), long(kBendCentre - 1)));
    if (bend + kBendCentre == out.lastBend) return;
    emit(now_, kPitchBend | uint8_t(out.channel), uint8_t(bend & 0x7F), uint8_t((bend + kBendCentre) >> 7));
    out.lastBend = bend + kBendCentre;
}

}  // namespace vk77
