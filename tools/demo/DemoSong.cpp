#include "DemoSong.h"

#include <algorithm>
#include <initializer_list>
#include <string_view>

#include "DemoSamples.h"
#include "song/PeriodTables.h"

namespace vk77::demo {

namespace {

// Slots (1-based) and tracks.
constexpr int kKick = 1, kSnare = 2, kHat = 3, kBass = 4, kLead = 5, kPad = 6;
constexpr int kDrumTrack = 0, kBassTrack = 1, kLeadTrack = 2, kPadTrack = 3;

// Effect commands.
constexpr int kArpeggio = 0x0, kSlideUp = 0x1, kSlideDown = 0x2, kTonePorta = 0x3, kVibrato = 0x4;
constexpr int kSampleOffset = 0x9, kVolumeSlide = 0xA, kSetVolume = 0xC, kBreak = 0xD, kExtended = 0xE,
              kSpeed = 0xF;
constexpr int kRetrigger = 0x90;  // E9x

constexpr int kBarRows = 16;
constexpr int kMinor = 0x37, kMajor = 0x47;  // arpeggio steps in semitones

// Note index 0..35 (C-1..B-3) of a name such as "A-2" or "G#2".
constexpr int noteIndex(std::string_view name) {
    constexpr std::string_view letters = "C-C#D-D#E-F-F#G-G#A-A#B-";
    return int(letters.find(name.substr(0, 2))) / 2 + (name[2] - '1') * 12;
}

int period(std::string_view name) {
    return kNotePeriods[size_t(noteIndex(name))];
}

struct Chord {
    const char* root;  // in octave 1; the bass plays it there, the pad an octave up
    int steps;         // kMinor or kMajor
};

struct Ev {
    int row;
    const char* note;  // null: an effect on whatever the cell holds
    int cmd = 0;
    int param = 0;
};

class PatternWriter {
public:
    PatternWriter(Module& song, int pattern) : song_(song), pattern_(pattern) {}

    void note(int track, int row, int periodValue, int slot, int cmd = 0, int param = 0) {
        cell(track, row) = Note{uint16_t(periodValue), uint8_t(slot), uint8_t(cmd), uint8_t(param)};
    }

    void effect(int track, int row, int cmd, int param) {
        Note& n = cell(track, row);
        n.cmd = uint8_t(cmd);
        n.param = uint8_t(param);
    }

    // The same effect on every row from `first` to `last`, keeping their notes.
    void effects(int track, int first, int last, int cmd, int param) {
        for (int row = first; row <= last; ++row) effect(track, row, cmd, param);
    }

    void line(int track, int slot, std::initializer_list<Ev> events) {
        for (const Ev& e : events) {
            if (e.note)
                note(track, e.row, period(e.note), slot, e.cmd, e.param);
            else
                effect(track, e.row, e.cmd, e.param);
        }
    }

private:
    Note& cell(int track, int row) { return song_.patterns[size_t(cellIndex(pattern_, row, track))]; }

    Module& song_;
    int pattern_;
};

enum class Beat { Sparse, Groove, Fill, Roll };

// Kick and snare on the beats, hats between, all at the pitch they were made for.
void drums(PatternWriter& w, int bar, Beat beat) {
    const int at = bar * kBarRows;
    const int c3 = period("C-3");
    const auto hit = [&](int row, int slot, int cmd = 0, int param = 0) {
        w.note(kDrumTrack, at + row, c3, slot, cmd, param);
    };
    if (beat == Beat::Sparse) {
        for (int row = 0; row < kBarRows; row += 4) hit(row, kKick);
        for (int row = 2; row < kBarRows; row += 4) hit(row, kHat, kSetVolume, row % 8 == 2 ? 24 : 36);
        return;
    }
    hit(0, kKick);
    hit(2, kHat, kSetVolume, 28);
    hit(4, kSnare);
    hit(6, kHat, kSetVolume, 40);
    hit(8, kKick);
    hit(10, kKick);
    hit(12, kSnare);
    hit(14, kHat, kSetVolume, 32);
    if (beat == Beat::Groove) {
        hit(15, kSnare, kSampleOffset, 0x05);  // the snare's tail alone: a ghost note
    } else if (beat == Beat::Fill) {
        hit(13, kSnare, kSampleOffset, 0x03);
        hit(14, kSnare, kExtended, kRetrigger | 3);
        hit(15, kSnare, kExtended, kRetrigger | 2);
    } else {
        for (int row = 8; row < kBarRows; ++row)
            hit(row, kSnare, kExtended, kRetrigger | (row < 12 ? 3 : row < 14 ? 2 : 1));
    }
}

// A syncopated root-octave-fifth figure per bar.
void bassBar(PatternWriter& w, int bar, const Chord& chord) {
    const int root = noteIndex(chord.root);
    const int at = bar * kBarRows;
    const std::initializer_list<std::pair<int, int>> figure = {{0, 0},  {3, 0},   {6, 12}, {8, 0},
                                                               {10, 7}, {12, 12}, {14, 0}};
    for (const auto& [row, step] : figure)
        w.note(kBassTrack, at + row, kNotePeriods[size_t(root + step)], kBass);
}

// The chord as a tick-by-tick arpeggio over the whole bar, struck at `volume`.
void chordBar(PatternWriter& w, int bar, const Chord& chord, int volume) {
    const int at = bar * kBarRows;
    w.note(kPadTrack, at, kNotePeriods[size_t(noteIndex(chord.root) + 12)], kPad, kSetVolume, volume);
    w.effects(kPadTrack, at + 1, at + kBarRows - 1, kArpeggio, chord.steps);
}

void progression(PatternWriter& w, const Chord (&chords)[4], int padVolume) {
    for (int bar = 0; bar < 4; ++bar) {
        bassBar(w, bar, chords[bar]);
        chordBar(w, bar, chords[bar], padVolume);
        drums(w, bar, bar == 3 ? Beat::Fill : Beat::Groove);
    }
}

constexpr Chord kVerse[4] = {{"A-1", kMinor}, {"F-1", kMajor}, {"C-1", kMajor}, {"G-1", kMajor}};
constexpr Chord kBridge[4] = {{"D-1", kMinor}, {"F-1", kMajor}, {"G-1", kMajor}, {"E-1", kMajor}};
constexpr Chord kOutro[4] = {{"F-1", kMajor}, {"G-1", kMajor}, {"A-1", kMinor}, {"A-1", kMinor}};

// Drums and chords come in first, the bass swells up under them.
void intro(PatternWriter w) {
    w.effect(kLeadTrack, 0, kSpeed, 5);
    const int volumes[4] = {16, 24, 32, 36};
    for (int bar = 0; bar < 4; ++bar) {
        chordBar(w, bar, kVerse[bar], volumes[bar]);
        drums(w, bar, bar < 2 ? Beat::Sparse : bar == 2 ? Beat::Groove : Beat::Fill);
    }
    w.line(kBassTrack, kBass, {{0, "A-1", kSetVolume, 8}, {16, "F-1", kSetVolume, 40}});
    w.effects(kBassTrack, 1, 15, kVolumeSlide, 0x10);
    w.effects(kBassTrack, 17, 22, kVolumeSlide, 0x10);
    bassBar(w, 2, kVerse[2]);
    bassBar(w, 3, kVerse[3]);
}

void verse(PatternWriter w) {
    progression(w, kVerse, 36);
    w.line(kLeadTrack, kLead,
           {{0, "E-3"},  {3, "D-3"},  {4, "C-3"},  {6, "D-3"},  {8, "E-3"},  {14, "A-2"},
            {16, "C-3"}, {18, "A-2"}, {20, "F-2"}, {22, "A-2"}, {24, "C-3"}, {32, "G-2"},
            {34, "C-3"}, {36, "E-3"}, {38, "G-3"}, {46, "F-3"}, {48, "E-3"}, {50, "D-3", kTonePorta, 0x0C},
            {56, "B-2"}, {58, "D-3"}, {60, "G-2"}});
    w.effects(kLeadTrack, 10, 13, kVibrato, 0x43);
    w.effects(kLeadTrack, 26, 30, kVibrato, 0x44);
    w.effects(kLeadTrack, 40, 44, kVibrato, 0x46);
    w.effects(kLeadTrack, 51, 53, kTonePorta, 0);
    w.effects(kLeadTrack, 54, 55, kVibrato, 0x43);
    w.effects(kLeadTrack, 61, 63, kVibrato, 0x54);
}

void bridge(PatternWriter w) {
    progression(w, kBridge, 36);
    w.line(kLeadTrack, kLead,
           {{0, "F-3"},
            {2, "E-3"},
            {4, "D-3"},
            {6, "A-2"},
            {8, "D-3"},
            {16, "C-3"},
            {18, "A-2"},
            {20, "C-3"},
            {22, "F-3", kTonePorta, 0x10},
            {32, "G-3"},
            {34, "F-3"},
            {36, "E-3"},
            {38, "D-3"},
            {40, "B-2"},
            {48, "G#2"},
            {50, "B-2"},
            {52, "E-3"},
            {60, "D-3"},
            {62, "C-3"}});
    w.effects(kLeadTrack, 10, 14, kVibrato, 0x44);
    w.effects(kLeadTrack, 23, 25, kTonePorta, 0);
    w.effects(kLeadTrack, 26, 30, kVibrato, 0x44);
    w.effects(kLeadTrack, 42, 46, kVibrato, 0x45);
    w.effects(kLeadTrack, 54, 58, kVibrato, 0x46);
}

// Half a pattern: hats and long gliding notes, a snare roll, a rising bass,
// then a break into the last verse.
void breakdown(PatternWriter w) {
    w.note(kDrumTrack, 0, period("C-3"), kKick);
    const int hatVolumes[4] = {12, 20, 28, 36};
    for (int k = 0; k < 4; ++k) w.note(kDrumTrack, 2 + 4 * k, period("C-3"), kHat, kSetVolume, hatVolumes[k]);
    drums(w, 1, Beat::Roll);
    chordBar(w, 0, kVerse[0], 28);
    chordBar(w, 1, kVerse[1], 32);
    w.line(kBassTrack, kBass, {{0, "A-1"}, {16, "F-1"}, {31, nullptr, kBreak, 0}});
    w.effects(kBassTrack, 12, 15, kSlideUp, 0x01);
    w.effects(kBassTrack, 24, 30, kSlideUp, 0x03);
    w.line(kLeadTrack, kLead,
           {{0, "E-3"}, {8, "G-3", kTonePorta, 0x08}, {16, "F-3", kTonePorta, 0x06}, {24, "E-3"}});
    w.effects(kLeadTrack, 2, 7, kVibrato, 0x34);
    w.effects(kLeadTrack, 9, 14, kTonePorta, 0);
    w.effects(kLeadTrack, 17, 22, kTonePorta, 0);
    w.effects(kLeadTrack, 25, 27, kVibrato, 0x46);
    w.effects(kLeadTrack, 28, 31, kVolumeSlide, 0x04);
}

// The verse again, the lead an octave up with sparkle and bends.
void climax(PatternWriter w) {
    progression(w, kVerse, 40);
    w.line(kLeadTrack, kLead,
           {{0, "E-2", kArpeggio, 0x0C},
            {4, "A-3"},
            {12, "G-3"},
            {14, "E-3"},
            {16, "F-2", kArpeggio, 0x0C},
            {20, "A-3", kTonePorta, 0x20},
            {24, "C-3"},
            {32, "G-3"},
            {34, "E-3"},
            {36, "G-3"},
            {40, "B-3"},
            {44, "A-3"},
            {46, "G-3"},
            {48, "D-2", kArpeggio, 0x0C},
            {52, "B-2"},
            {54, "D-3"},
            {56, "G-3"}});
    w.effects(kLeadTrack, 1, 3, kArpeggio, 0x0C);
    w.effects(kLeadTrack, 6, 10, kVibrato, 0x45);
    w.effects(kLeadTrack, 17, 19, kArpeggio, 0x0C);
    w.effects(kLeadTrack, 21, 23, kTonePorta, 0);
    w.effects(kLeadTrack, 26, 30, kSlideUp, 0x01);
    w.effects(kLeadTrack, 41, 43, kVibrato, 0x46);
    w.effects(kLeadTrack, 49, 51, kArpeggio, 0x0C);
    w.effects(kLeadTrack, 58, 62, kVibrato, 0x66);
    w.effect(kLeadTrack, 63, kSlideDown, 0x10);
}

// Slowing down while the chords and the lead fade and the bass dives.
void outro(PatternWriter w) {
    for (int bar = 0; bar < 2; ++bar) {
        bassBar(w, bar, kOutro[bar]);
        chordBar(w, bar, kOutro[bar], 36);
        drums(w, bar, Beat::Groove);
    }
    drums(w, 2, Beat::Sparse);
    chordBar(w, 2, kOutro[2], 32);
    w.note(kDrumTrack, 48, period("C-3"), kKick, kSpeed, 8);
    w.line(kPadTrack, kPad, {{48, "A-2", kSetVolume, 32}});
    for (int row = 49; row < 64; row += 2) w.effect(kPadTrack, row, kVolumeSlide, 0x01);
    w.line(kBassTrack, kBass, {{32, "A-1", kSpeed, 6}, {48, "A-1"}});
    w.effects(kBassTrack, 52, 63, kSlideDown, 0x02);
    w.line(kLeadTrack, kLead,
           {{0, "C-3"},
            {4, "A-2"},
            {8, "C-3"},
            {12, "F-3"},
            {16, "D-3"},
            {20, "B-2"},
            {24, "D-3"},
            {28, "G-3"},
            {32, "E-3"},
            {40, "C-3"},
            {44, "B-2"},
            {48, "A-2"}});
    w.effects(kLeadTrack, 13, 15, kVibrato, 0x44);
    w.effects(kLeadTrack, 29, 31, kVibrato, 0x44);
    w.effects(kLeadTrack, 34, 39, kVibrato, 0x45);
    w.effects(kLeadTrack, 50, 55, kVibrato, 0x33);
    w.effects(kLeadTrack, 56, 63, kVolumeSlide, 0x02);
}

void putSample(Module& song, int slot, const DemoSample& s) {
    SampleHdr& h = song.samples[size_t(slot - 1)];
    h.name = s.name;
    h.length = int32_t(s.data.size());
    h.loopStart = s.loopStart;
    h.loopLength = s.loopLength;
    h.volume = s.volume;
    std::copy(s.data.begin(), s.data.end(), song.chip.begin() + slotAddress(slot - 1));
}

}  // namespace

Module composeDemo() {
    Module song;
    song.name = "velkor77 demo";
    putSample(song, kKick, kick());
    putSample(song, kSnare, snare());
    putSample(song, kHat, hihat());
    putSample(song, kBass, bass());
    putSample(song, kLead, lead());
    putSample(song, kPad, pad());

    intro(PatternWriter(song, 0));
    verse(PatternWriter(song, 1));
    bridge(PatternWriter(song, 2));
    breakdown(PatternWriter(song, 3));
    climax(PatternWriter(song, 4));
    outro(PatternWriter(song, 5));

    const uint8_t order[] = {0, 1, 2, 1, 3, 4, 5};
    std::copy(std::begin(order), std::end(order), song.orders.begin());
    song.songLength = uint16_t(std::size(order));
    song.numPatterns = 6;
    return song;
}

}  // namespace vk77::demo
