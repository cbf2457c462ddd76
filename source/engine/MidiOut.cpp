// Every note sent is ended before it is forgotten, so a receiving synth never
// hangs on one.
#include "engine/MidiOut.h"

#include <algorithm>
#include <cmath>

#include "song/PeriodTables.h"

namespace vk77 {

namespace {

constexpr uint8_t kNoteOff = 0x80;
constexpr uint8_t kNoteOn = 0x90;
constexpr uint8_t kController = 0xB0;
constexpr uint8_t kPitchBend = 0xE0;
constexpr int kLastController = 127;                   // Volume_CC above it sends no controller
constexpr uint8_t kBendCentreHigh = kBendCentre >> 7;  // the centre's second data byte

bool sendsMidi(OutMode mode) {
    return mode != OutMode::Audio;
}

}  // namespace

MidiOut::MidiOut() {
    events_.reserve(kMidiOutLimit);
}

void MidiOut::emit(int at, uint8_t status, uint8_t data1, uint8_t data2) {
    if (events_.size() >= size_t(kMidiOutLimit)) {
        dropped_.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    events_.push_back(MidiEv{offset_ + at, status, data1, data2});
}

void MidiOut::beginCall(int offset, const Params& params) {
    offset_ = offset;
    sendParked();
    for (int t = 0; t < kTracks; ++t) {
        Track& out = tracks_[size_t(t)];
        const int channel = params.midiChannel[size_t(t)] & 0x0F;
        if (channel == out.channel && sendsMidi(params.outMode[size_t(t)])) continue;
        takeover(t, 0);
        if (channel == out.channel) continue;
        out.channel = channel;
        out.lastCc = -1;  // the new channel has heard nothing from us
    }
}

void MidiOut::bypass() {
    offset_ = 0;
    sendParked();
    allNotesOff(0);
}

void MidiOut::sendParked() {
    for (int i = 0; i < parkedCount_; ++i) {
        const MidiEv& e = parked_[size_t(i)];
        emit(0, e.status, e.data1, e.data2);
    }
    parkedCount_ = 0;
}

void MidiOut::trigger(const TrigEvent& e, const Params& params, int at) {
    takeover(e.track, at);
    if (!sendsMidi(params.outMode[size_t(e.track)])) return;
    Track& out = tracks_[size_t(e.track)];
    // The note-on waits for the end of the tick, when the row's Cxx has set its velocity.
    out.pending = std::clamp(params.c2Note - 12 + nearestNoteIndex(e.period), 0, 127);
    out.pendingPeriod = e.period;
}

void MidiOut::takeover(int track, int at) {
    endNote(track, at);
    tracks_[size_t(track)].pending = -1;
}

void MidiOut::endNote(int track, int at) {
    Track& out = tracks_[size_t(track)];
    if (out.held < 0) return;
    const auto channel = uint8_t(out.channel);
    emit(at, kNoteOff | channel, uint8_t(out.held), 0);
    if (out.lastBend != kBendCentre) emit(at, kPitchBend | channel, 0, kBendCentreHigh);
    out.lastBend = kBendCentre;
    out.held = -1;
}

// A one-shot sample that runs out ends its note on that very sample, not at
// the next row; several end in the order they ran out.
void MidiOut::endIdleNotes(const std::array<int32_t, kTracks>& idle, int from) {
    for (;;) {
        int first = -1;
        for (int t = 0; t < kTracks; ++t) {
            const int32_t at = idle[size_t(t)];
            if (at < 0 || tracks_[size_t(t)].held < 0) continue;
            if (first < 0 || at < idle[size_t(first)]) first = t;
        }
        if (first < 0) return;
        endNote(first, from + idle[size_t(first)]);
    }
}

void MidiOut::allNotesOff(int at) {
    for (int t = 0; t < kTracks; ++t) {
        takeover(t, at);
        tracks_[size_t(t)].lastCc = -1;
    }
}

void MidiOut::park() {
    const auto keep = [this](uint8_t status, uint8_t data1, uint8_t data2) {
        if (parkedCount_ < kParkedNotes) parked_[size_t(parkedCount_++)] = MidiEv{0, status, data1, data2};
    };
    for (Track& out : tracks_) {
        const auto channel = uint8_t(out.channel);
        if (out.held >= 0) keep(kNoteOff | channel, uint8_t(out.held), 0);
        // The next note must not start bent: its trigger will not know it was.
        if (out.held >= 0 && out.lastBend != kBendCentre) keep(kPitchBend | channel, 0, kBendCentreHigh);
        out = Track{};
    }
}

void MidiOut::process(const Params& params, const Replayer& replayer, int at) {
    for (int t = 0; t < kTracks; ++t) {
        Track& out = tracks_[size_t(t)];
        if (out.pending >= 0) {
            sendVolume(t, params, replayer, at);
            const int velocity = std::clamp(2 * replayer.channels[size_t(t)].volume, 1, 127);
            emit(at, kNoteOn | uint8_t(out.channel), uint8_t(out.pending), uint8_t(velocity));
            out.held = out.pending;
            out.heldPeriod = out.pendingPeriod;
            out.pending = -1;
        }
        if (out.held < 0) continue;
        sendBend(t, params, replayer, at);
        sendVolume(t, params, replayer, at);
    }
}

void MidiOut::sendVolume(int track, const Params& params, const Replayer& replayer, int at) {
    if (params.volumeCc < 0 || params.volumeCc > kLastController) return;
    Track& out = tracks_[size_t(track)];
    const int value = std::min(2 * replayer.trackVolume[size_t(track)], 127);
    if (value == out.lastCc) return;
    emit(at, kController | uint8_t(out.channel), uint8_t(params.volumeCc), uint8_t(value));
    out.lastCc = value;
}

void MidiOut::sendBend(int track, const Params& params, const Replayer& replayer, int at) {
    Track& out = tracks_[size_t(track)];
    const int present = replayer.trackPeriod[size_t(track)];
    if (present <= 0 || out.heldPeriod <= 0) return;
    const double semitones = std::log2(double(out.heldPeriod) / present) * 12.0;
    const long steps = std::lround(semitones / std::clamp(params.bendRange, 1, 24) * kBendCentre);
    const int bend = int(std::clamp(steps, -long(kBendCentre), long(kBendCentre - 1)));
    if (bend + kBendCentre == out.lastBend) return;
    emit(at, kPitchBend | uint8_t(out.channel), uint8_t(bend & 0x7F), uint8_t((bend + kBendCentre) >> 7));
    out.lastBend = bend + kBendCentre;
}

}  // namespace vk77
