// Live notes: MIDI input playing the tracks (keys, slice keys, the pattern
// channel, the modulation wheel) and the panel's jam command, with the gates
// that end them.
#include <algorithm>
#include <cmath>

#include "engine/Engine.h"
#include "song/PeriodTables.h"

namespace vk77 {

namespace {

constexpr int kPatternKey = 60;  // on the pattern channel, the key of pattern 0
constexpr int kWheel = 1;        // the modulation wheel's controller number

// The note index a key plays, 0 = C-1, with C2_Note playing C-2; keys beyond
// the three octaves fold into the nearest one.
int keyIndex(int note, int c2Note) {
    const int i = note - c2Note + 12;
    if (i < 0) return (i % 12 + 12) % 12;
    if (i >= kNoteCount) return kNoteCount - 12 + (i - (kNoteCount - 12)) % 12;
    return i;
}

int velocityVolume(int velocity, const SampleHdr& h) {
    return int(std::lround(velocity * h.volume / 127.0));
}

}  // namespace

void Engine::handleMidi(const MidiEv& e) {
    const int channel = e.status & 0x0F;
    const int note = e.data1 & 0x7F;
    const int value = std::min<int>(e.data2, 127);
    switch (e.status & 0xF0) {
        case 0x90:
            if (value > 0) {
                midiNoteOn(channel, note, value);
                break;
            }
            [[fallthrough]];
        case 0x80:
            midiNoteOff(channel, note);
            break;
        case 0xB0:
            if (e.data1 == kWheel) moveWheel(channel, value);
            break;
        default:
            break;
    }
}

void Engine::midiNoteOn(int channel, int note, int velocity) {
    if (params.sync == SyncMode::Pattern && channel == params.patternChannel) {
        if (note >= kPatternKey) applyLaunch(std::min(note - kPatternKey, kMaxPatterns - 1));
        return;
    }
    const int track = trackOf(channel);
    if (song_.sliceKeys >= 0 && song_.sliceKeys < kSlots) {
        playSlice(track, note - params.c2Note + 12, velocity);
    } else {
        playKey(track, channel, note, velocity);
    }
}

void Engine::midiNoteOff(int channel, int note) {
    for (int t = 0; t < kTracks; ++t) {
        LiveNote& live = live_[size_t(t)];
        if (live.note != note || live.channel != channel) continue;
        endGate(t);
        live = LiveNote{};
    }
}

void Engine::moveWheel(int channel, int value) {
    bool heard = false;
    for (int t = 0; t < kTracks; ++t) {
        if (params.midiChannel[size_t(t)] != channel) continue;
        wheel_[size_t(t)] = uint8_t(value);
        heard = true;
    }
    if (!heard) wheel_[size_t(cursorTrack_)] = uint8_t(value);
}

// Channels that no track listens on play the editor cursor's track.
int Engine::trackOf(int channel) const {
    for (int t = 0; t < kTracks; ++t) {
        if (params.midiChannel[size_t(t)] == channel) return t;
    }
    return cursorTrack_;
}

void Engine::playKey(int track, int channel, int note, int velocity) {
    const int slot = cursorSlot_;
    startLive(track);
    replayer_.jam(track, kNotePeriods[size_t(keyIndex(note, params.c2Note))], slot,
                  velocityVolume(velocity, song_.samples[size_t(slot - 1)]), 0);
    live_[size_t(track)].note = note;
    live_[size_t(track)].channel = channel;
}

// Slice keys are pads: a slice plays to its gate or its end, whatever the key does.
void Engine::playSlice(int track, int index, int velocity) {
    const int slot = song_.sliceKeys;  // 0-based
    const SliceSet& set = song_.slices[size_t(slot)];
    if (index < 0 || index >= set.startCount) return;
    const int32_t start = set.starts[size_t(index)];
    startLive(track);
    replayer_.jam(track, set.period, slot + 1, velocityVolume(velocity, song_.samples[size_t(slot)]), start);
    slice_ = index;
    ++sliceHits_;
    if (!set.gate) return;
    const int32_t end =
        index + 1 < set.startCount ? set.starts[size_t(index + 1)] : song_.samples[size_t(slot)].length;
    const int32_t bytes = std::max((end - start) & ~1, 2);
    armGate(track, bytesToSamples(track, bytes), tickLength());
}

// The panel's preview note, at the call's first sample.
void Engine::applyJam(const JamRequest& c) {
    const int track = (c.track >= 0 && c.track < kTracks) ? c.track : cursorTrack_;
    if (c.period <= 0) {
        endGate(track);
        replayer_.trackVolume[size_t(track)] = 0;
        return;
    }
    const int slot = (c.slot >= 1 && c.slot <= kSlots) ? c.slot : cursorSlot_;
    const int volume = c.volume < 0 ? song_.samples[size_t(slot - 1)].volume : std::min(c.volume, 64);
    const int32_t offset = std::max(c.offset, 0);
    startLive(track);
    replayer_.jam(track, std::clamp(c.period, 113, 856), slot, volume, offset);
    if (c.gate <= 0) return;

    const auto samples = std::llround(bytesToSamples(track, c.gate));
    live_[size_t(track)].gateEnd = sampleClock_ + now_ + std::max<int64_t>(1, samples);
    const SliceSet& set = song_.slices[size_t(slot - 1)];
    int hit = -1;
    for (int i = 0; i < set.startCount && hit < 0; ++i) {
        if (set.starts[size_t(i)] == offset) hit = i;
    }
    for (int i = 0; i < set.startCount && hit < 0; ++i) {
        if ((set.starts[size_t(i)] ^ offset) == 1) hit = i;
    }
    slice_ = hit;
    ++sliceHits_;
}

// A live note takes its track over: no gate, key or MIDI output note of the
// note before it survives.
void Engine::startLive(int track) {
    live_[size_t(track)] = LiveNote{};
    liveTakeover(track);
    prepJam();
}

void Engine::liveTakeover(int track) {
    endNote(track, now_);
    out_[size_t(track)].pending = -1;
}

void Engine::prepJam() {
    replayer_.jamPhase = tickFraction();
}

double Engine::tickFraction() const {
    const double length = tickLength();
    if (run_ == RunState::Stopped || !(length > 0.0)) return 0.0;
    return std::clamp(double(sampleClock_ + now_ - lastTick_) / length, 0.0, 1.0);
}

// Counted in ticks while the song runs, so that a gate keeps its place in the
// song when the host changes tempo under it.
void Engine::armGate(int track, double gateSamples, double tickSamples) {
    LiveNote& live = live_[size_t(track)];
    const bool ticking = run_ == RunState::Free || (run_ != RunState::Stopped && grid_.next >= 0);
    if (ticking && tickSamples > 0.0) {
        const double since = double(sampleClock_ + now_ - lastTick_);
        const auto ticks = int64_t(std::floor((since + gateSamples) / tickSamples + 1e-9));
        if (ticks > 0) {
            live.gateTicks = ticks;
            return;
        }
    }
    live.gateEnd = sampleClock_ + now_ + std::max<int64_t>(1, std::llround(gateSamples));
}

void Engine::endGate(int track) {
    replayer_.channels[size_t(track)].volume = 0;
    paula_.voices[size_t(track)].volume = 0;
    live_[size_t(track)].gateEnd = -1;
    live_[size_t(track)].gateTicks = -1;
}

void Engine::countGates() {
    for (int t = 0; t < kTracks; ++t) {
        int64_t& ticks = live_[size_t(t)].gateTicks;
        if (ticks > 0 && --ticks == 0) endGate(t);
    }
}

// How long `bytes` of the track's sample play at its channel's present period.
double Engine::bytesToSamples(int track, int64_t bytes) const {
    const int64_t period = std::max<int64_t>(replayer_.channels[size_t(track)].period, 1);
    return double(sampleRate_) * double(period) * double(bytes) / double(paula_.clock);
}

}  // namespace vk77
