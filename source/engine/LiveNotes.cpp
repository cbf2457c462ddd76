#include "engine/LiveNotes.h"

#include <algorithm>
#include <cmath>

#include "song/PeriodTables.h"

namespace vk77 {

namespace {

constexpr int kPatternKey = 60;  // on the pattern channel, the key of pattern 0
constexpr int kWheel = 1;        // the modulation wheel's controller number

// The note index a key plays, 0 = C-1, with C2_Note playing C-2; keys beyond
// the three octaves fold into the nearest one.
int keyIndex(int key, int c2Note) {
    const int i = key - c2Note + 12;
    if (i < 0) return (i % 12 + 12) % 12;
    if (i >= kNoteCount) return kNoteCount - 12 + (i - (kNoteCount - 12)) % 12;
    return i;
}

int velocityVolume(int velocity, const SampleHdr& h) {
    return int(std::lround(velocity * h.volume / 127.0));
}

}  // namespace

double TickPlace::fraction() const {
    if (!(running || idle) || !(tickLength > 0.0)) return 0.0;
    return std::clamp(double(now - lastTick) / tickLength, 0.0, 1.0);
}

LiveNotes::LiveNotes(const Params& params, const Module& song, Replayer& replayer, const Paula& paula,
                     MidiOut& out)
    : params_(params), song_(song), replayer_(replayer), paula_(paula), out_(out) {}

void LiveNotes::reset() {
    notes_ = {};
}

void LiveNotes::clear() {
    reset();
    wheel_ = {};
    slice_ = -1;
    sliceHits_ = 0;
}

void LiveNotes::setCursor(const CursorRequest& cursor) {
    cursorTrack_ = std::clamp(cursor.track, 0, kTracks - 1);
    cursorSlot_ = std::clamp(cursor.slot, 1, kSlots);
}

MidiOutcome LiveNotes::process(const MidiEv& e, const TickPlace& place) {
    const int channel = e.status & 0x0F;
    const int key = e.data1 & 0x7F;
    const int value = std::min<int>(e.data2, 127);
    switch (e.status & 0xF0) {
        case 0x90:
            if (value > 0) {
                if (params_.sync == SyncMode::Pattern && channel == params_.patternChannel) {
                    MidiOutcome launch;
                    if (key >= kPatternKey) launch.pattern = std::min(key - kPatternKey, kMaxPatterns - 1);
                    return launch;
                }
                return noteOn(channel, key, value, place);
            }
            [[fallthrough]];
        case 0x80:
            noteOff(channel, key);
            break;
        case 0xB0:
            if (e.data1 == kWheel) moveWheel(channel, value);
            break;
        default:
            break;
    }
    return {};
}

MidiOutcome LiveNotes::noteOn(int channel, int key, int velocity, const TickPlace& place) {
    const int track = trackOf(channel);
    if (song_.sliceKeys >= 0 && song_.sliceKeys < kSlots) {
        return playSlice(track, key - params_.c2Note + 12, velocity, place);
    }
    return MidiOutcome{-1, true, playKey(track, channel, key, velocity, place)};
}

void LiveNotes::noteOff(int channel, int key) {
    for (int t = 0; t < kTracks; ++t) {
        Live& live = notes_[size_t(t)];
        if (live.key != key || live.channel != channel) continue;
        endGate(t);
        live = Live{};
    }
}

void LiveNotes::moveWheel(int channel, int value) {
    bool heard = false;
    for (int t = 0; t < kTracks; ++t) {
        if (params_.midiChannel[size_t(t)] != channel) continue;
        wheel_[size_t(t)] = uint8_t(value);
        heard = true;
    }
    if (!heard) wheel_[size_t(cursorTrack_)] = uint8_t(value);
}

// Channels that no track listens on play the editor cursor's track.
int LiveNotes::trackOf(int channel) const {
    for (int t = 0; t < kTracks; ++t) {
        if (params_.midiChannel[size_t(t)] == channel) return t;
    }
    return cursorTrack_;
}

PlayedNote LiveNotes::playKey(int track, int channel, int key, int velocity, const TickPlace& place) {
    PlayedNote played;
    played.track = track;
    played.period = kNotePeriods[size_t(keyIndex(key, params_.c2Note))];
    played.slot = cursorSlot_;
    played.volume = velocityVolume(velocity, song_.samples[size_t(played.slot - 1)]);
    start(track, place);
    replayer_.jam(track, played.period, played.slot, played.volume, 0, place.fraction());
    notes_[size_t(track)].key = key;
    notes_[size_t(track)].channel = channel;
    return played;
}

// Slice keys are pads: a slice plays to its gate or its end, whatever the key does.
MidiOutcome LiveNotes::playSlice(int track, int index, int velocity, const TickPlace& place) {
    const int slot = song_.sliceKeys;  // 0-based
    const SliceSet& set = song_.slices[size_t(slot)];
    if (index < 0 || index >= set.startCount) return {};
    MidiOutcome outcome{-1, true, PlayedNote{}};
    PlayedNote& played = outcome.note;
    played.track = track;
    played.period = set.period;
    played.slot = slot + 1;
    played.volume = velocityVolume(velocity, song_.samples[size_t(slot)]);
    played.start = set.starts[size_t(index)];
    played.sliceSlot = slot;
    start(track, place);
    replayer_.jam(track, played.period, played.slot, played.volume, played.start, place.fraction());
    slice_ = index;
    ++sliceHits_;
    if (!set.gate) return outcome;
    const int32_t end =
        index + 1 < set.startCount ? set.starts[size_t(index + 1)] : song_.samples[size_t(slot)].length;
    const int32_t bytes = std::max((end - played.start) & ~1, 2);
    played.gateSamples = bytesToSamples(track, bytes);
    armGate(track, played.gateSamples, place);
    return outcome;
}

// The panel's preview note, at the call's first sample.
void LiveNotes::jam(const JamRequest& jam, const TickPlace& place) {
    const int track = (jam.track >= 0 && jam.track < kTracks) ? jam.track : cursorTrack_;
    if (jam.period <= 0) {
        forgetGate(track);
        replayer_.noteOff(track);
        return;
    }
    const int slot = (jam.slot >= 1 && jam.slot <= kSlots) ? jam.slot : cursorSlot_;
    const int volume =
        jam.volume < 0 ? song_.samples[size_t(slot - 1)].volume : std::min(jam.volume, kFullVolume);
    const int32_t offset = std::max(jam.offset, 0);
    start(track, place);
    replayer_.jam(track, std::clamp(jam.period, kPeriodFloor, kPeriodCeiling), slot, volume, offset,
                  place.fraction());
    if (jam.gate <= 0) return;

    const auto samples = std::llround(bytesToSamples(track, jam.gate));
    notes_[size_t(track)].gateEnd = place.now + std::max<int64_t>(1, samples);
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
void LiveNotes::start(int track, const TickPlace& place) {
    notes_[size_t(track)] = Live{};
    out_.takeover(track, place.at);
}

// Counted in ticks while the song runs, so that a gate keeps its place in the
// song when the host changes tempo under it.
void LiveNotes::armGate(int track, double gateSamples, const TickPlace& place) {
    Live& live = notes_[size_t(track)];
    if (place.ticking && place.tickLength > 0.0) {
        const double since = double(place.now - place.lastTick);
        const auto ticks = int64_t(std::floor((since + gateSamples) / place.tickLength + 1e-9));
        if (ticks > 0) {
            live.gateTicks = ticks;
            return;
        }
    }
    live.gateEnd = place.now + std::max<int64_t>(1, std::llround(gateSamples));
}

void LiveNotes::endGate(int track) {
    forgetGate(track);
    replayer_.silenceTrack(track);
}

void LiveNotes::forgetGate(int track) {
    notes_[size_t(track)].gateEnd = -1;
    notes_[size_t(track)].gateTicks = -1;
}

void LiveNotes::countGates() {
    for (int t = 0; t < kTracks; ++t) {
        int64_t& ticks = notes_[size_t(t)].gateTicks;
        if (ticks > 0 && --ticks == 0) endGate(t);
    }
}

int64_t LiveNotes::nextGateEnd() const {
    int64_t next = -1;
    for (const Live& live : notes_) {
        if (live.gateEnd >= 0 && (next < 0 || live.gateEnd < next)) next = live.gateEnd;
    }
    return next;
}

void LiveNotes::endGatesDue(int64_t now) {
    for (int t = 0; t < kTracks; ++t) {
        const int64_t end = notes_[size_t(t)].gateEnd;
        if (end >= 0 && end <= now) endGate(t);
    }
}

// How long `bytes` of the track's sample play at its channel's present period.
double LiveNotes::bytesToSamples(int track, int64_t bytes) const {
    const int64_t period = std::max<int64_t>(replayer_.channels[size_t(track)].period, 1);
    return double(paula_.sampleRate) * double(period) * double(bytes) / double(paula_.clock);
}

}  // namespace vk77
