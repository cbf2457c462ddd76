#include <gtest/gtest.h>

#include <cmath>

#include "formats/ForeignConvert.h"
#include "song/PeriodTables.h"

namespace vk77 {
namespace {

// A neutral song built cell by cell, one instrument per sample unless a test
// adds its own.
struct SongBuilder {
    FSong song;

    explicit SongBuilder(const char* format = "XM", int channels = 4) {
        song.format = format;
        song.channels = channels;
    }
    int pattern(int rows = 64) {
        FPattern p;
        p.rows = rows;
        p.cells.resize(size_t(rows) * size_t(song.channels));
        song.patterns.push_back(p);
        return int(song.patterns.size()) - 1;
    }
    FCell& cell(int pattern, int row, int channel) {
        return song.patterns[size_t(pattern)].cells[size_t(row) * size_t(song.channels) + size_t(channel)];
    }
    void note(int pattern, int row, int channel, int note, int instrument) {
        cell(pattern, row, channel).note = uint8_t(note);
        cell(pattern, row, channel).instrument = uint8_t(instrument);
    }
    void effect(int pattern, int row, int channel, char letter, int param) {
        cell(pattern, row, channel).effect = letter;
        cell(pattern, row, channel).param = uint8_t(param);
    }
    // A sample of `frames` frames of a slow sawtooth at `rate` Hz; returns its number.
    int sample(size_t frames = 100, double rate = 8363, int loopType = 0, int64_t loopStart = 0,
               int64_t loopEnd = 0) {
        FSample s;
        s.name = "sample " + std::to_string(song.samples.size() + 1);
        for (size_t i = 0; i < frames; ++i) s.data.push_back(int16_t(int(i % 64) * 4 - 128));
        s.rate = rate;
        s.volume = 48;
        s.loopType = loopType;
        s.loopStart = loopStart;
        s.loopEnd = loopEnd;
        song.samples.push_back(s);
        FIns ins;
        ins.sampleMap.fill(uint16_t(song.samples.size()));
        song.instruments.push_back(ins);
        return int(song.samples.size());
    }
};

struct Converted {
    Module module;
    ForeignReport report;
};

Converted convert(const FSong& song, const ChannelPick& pick = ChannelPick{}) {
    Converted c;
    c.module.name = "stale";
    c.module.patterns[100].period = 1;
    convertForeign(song, pick, c.module, c.report);
    return c;
}

const Note& at(const Module& m, int pattern, int row, int track) {
    return m.patterns[size_t(cellIndex(pattern, row, track))];
}

std::vector<int> ordersOf(const Module& m) {
    return std::vector<int>(m.orders.begin(), m.orders.begin() + m.songLength);
}

TEST(ForeignConvert, OnlyThePickedChannelsCount) {
    SongBuilder b("S3M", 12);
    b.song.orders = {0};
    const int p = b.pattern();
    const int s = b.sample();
    for (int ch = 0; ch < 12; ++ch) b.note(p, ch, ch, 61, s);
    b.note(p, 20, 9, 61, 7);  // a missing instrument on a channel no track takes
    b.cell(p, 21, 9).volCmd = 'z';
    b.song.name = "Twelve\xC3\xA9 channels and a very long name";
    const Converted c = convert(b.song);
    EXPECT_EQ(c.module.name, "Twelve? channels and");
    EXPECT_EQ(c.report.channels, 12);
    EXPECT_EQ(c.report.format, "S3M");
    EXPECT_EQ(c.report.slots, 1);
    EXPECT_EQ(c.report.notesLeftOut, 0);
    EXPECT_EQ(c.report.dropped, 0);
    EXPECT_EQ(c.report.conflicts, 0);
    for (int t = 0; t < 4; ++t) EXPECT_NE(at(c.module, 0, t, t).period, 0);
    for (int row = 4; row < 64; ++row)
        for (int t = 0; t < 4; ++t) EXPECT_EQ(at(c.module, 0, row, t), Note{});
    EXPECT_EQ(c.module.patterns[100].period, 0);
}

TEST(ForeignConvert, LongPatternsBecomeBlocks) {
    SongBuilder b;
    b.song.orders = {0, 0};
    const int p = b.pattern(128);
    b.note(p, 70, 1, 61, b.sample());
    const Converted c = convert(b.song);
    EXPECT_EQ(c.module.numPatterns, 2);
    EXPECT_EQ(ordersOf(c.module), (std::vector<int>{0, 1, 0, 1}));
    EXPECT_EQ(at(c.module, 1, 6, 1).period, 428);
    EXPECT_EQ(c.module.tag, "M.K.");
    EXPECT_FALSE(c.report.songCut);
}

TEST(ForeignConvert, BreaksInsideACutPatternLeaveIt) {
    SongBuilder b;
    const int intro = b.pattern(16);
    const int main = b.pattern(128);
    b.song.orders = {intro, intro, main, 200};  // 200: a marker, not a pattern
    b.effect(main, 5, 0, 'D', 0x10);            // first block: becomes a jump past the pattern
    b.effect(main, 6, 0, 'D', 0x00);
    b.effect(main, 100, 0, 'D', 0x10);  // last block: stays
    b.effect(main, 101, 0, 'D', 0x70);  // no row 70 in a block
    const Converted c = convert(b.song);
    ASSERT_EQ(ordersOf(c.module), (std::vector<int>{0, 0, 1, 2}));
    // The pattern first plays from position 2 and takes two: position 4 is after it.
    EXPECT_EQ(at(c.module, 1, 5, 0), (Note{0, 0, 11, 4}));
    EXPECT_EQ(at(c.module, 1, 6, 0), (Note{0, 0, 11, 4}));
    EXPECT_EQ(at(c.module, 2, 36, 0), (Note{0, 0, 13, 0x10}));
    EXPECT_EQ(at(c.module, 2, 37, 0), (Note{0, 0, 13, 0x63}));
    EXPECT_EQ(c.report.jumps, 3);
    EXPECT_EQ(c.report.dropped, 1);
    // The 16-row intro ends with a break on its row 15, in the highest free track.
    EXPECT_EQ(at(c.module, 0, 15, 3), (Note{0, 0, 13, 0}));
}

TEST(ForeignConvert, ShortBlocksEndWithABreak) {
    const struct {
        int busyTracks;  // tracks holding an effect on the block's last row, from track 4 down
        int breakTrack;
        int dropped;
    } cases[] = {{0, 3, 0}, {1, 2, 0}, {3, 0, 0}, {4, 3, 1}};
    for (const auto& c : cases) {
        SongBuilder b;
        b.song.orders = {0};
        b.pattern(96);
        for (int k = 0; k < c.busyTracks; ++k) b.effect(0, 95, 3 - k, '4', 0x44);
        const Converted out = convert(b.song);
        EXPECT_EQ(at(out.module, 1, 31, c.breakTrack), (Note{0, 0, 13, 0})) << c.busyTracks;
        EXPECT_EQ(out.report.dropped, c.dropped) << c.busyTracks;
        EXPECT_EQ(at(out.module, 0, 63, 3).cmd, 0) << c.busyTracks;
    }
    SongBuilder b;  // a jump already ends the block
    b.song.orders = {0};
    b.pattern(32);
    b.effect(0, 31, 1, 'B', 0);
    EXPECT_EQ(at(convert(b.song).module, 0, 31, 3), Note{});
}

TEST(ForeignConvert, SongsCutAtTheModelsLimits) {
    SongBuilder b;
    b.pattern(256);  // four blocks a pattern
    for (int k = 0; k < 30; ++k) b.pattern(256);
    for (int k = 0; k < 31; ++k) b.song.orders.push_back(k);
    Converted c = convert(b.song);
    EXPECT_TRUE(c.report.songCut);
    EXPECT_EQ(c.module.numPatterns, 100);
    EXPECT_EQ(c.module.songLength, 100);
    EXPECT_EQ(c.module.tag, "M!K!");

    b.song.orders.assign(33, 0);  // 33 x 4 positions of one pattern
    c = convert(b.song);
    EXPECT_TRUE(c.report.songCut);
    EXPECT_EQ(c.module.numPatterns, 4);
    EXPECT_EQ(c.module.songLength, 128);

    b.song.orders = {255};
    c = convert(b.song);
    EXPECT_FALSE(c.report.songCut);
    EXPECT_EQ(c.module.songLength, 1);
    EXPECT_EQ(c.module.numPatterns, 1);
}

TEST(ForeignConvert, JumpsFollowTheOrderEntries) {
    SongBuilder b;
    b.song.orders = {0, 254, 1, 0};
    b.pattern(128);
    b.pattern();
    b.effect(1, 0, 0, 'B', 2);  // entry 2 starts at position 2
    b.effect(1, 1, 0, 'B', 3);  // entry 3 starts at position 3
    b.effect(1, 2, 0, 'B', 9);  // no entry 9
    const Converted c = convert(b.song);
    EXPECT_EQ(ordersOf(c.module), (std::vector<int>{0, 1, 2, 0, 1}));
    EXPECT_EQ(at(c.module, 2, 0, 0), (Note{0, 0, 11, 2}));
    EXPECT_EQ(at(c.module, 2, 1, 0), (Note{0, 0, 11, 3}));
    EXPECT_EQ(at(c.module, 2, 2, 0), (Note{0, 0, 11, 0}));
    EXPECT_EQ(c.report.jumps, 1);
}

TEST(ForeignConvert, TheMostPlayedSamplesGetSlots) {
    SongBuilder b("IT");
    b.song.orders = {0};
    b.pattern(256);
    for (int s = 0; s < 40; ++s) b.sample();
    // Samples 1..35 are played: sample k (1-based) k % 7 + 1 times, so 4 of the
    // least played lose out, the later ones first.
    int row = 0;
    for (int s = 1; s <= 35; ++s)
        for (int n = 0; n < s % 7 + 1; ++n) b.note(0, row++, 0, 61, s);
    const Converted c = convert(b.song);
    EXPECT_EQ(c.report.slots, 31);
    EXPECT_EQ(c.report.samplesLeftOut, 4);
    // Played once: 7, 14, 21, 28, 35; the last four of them are left out.
    EXPECT_EQ(c.module.samples[0].name, "sample 1");
    EXPECT_EQ(c.module.samples[6].name, "sample 7");
    EXPECT_EQ(c.module.samples[7].name, "sample 8");
    EXPECT_EQ(c.module.samples[30].name, "sample 34");
    EXPECT_EQ(c.report.notesLeftOut, 4);
}

TEST(ForeignConvert, NoteWindows) {
    const struct {
        double rate;
        size_t frames;
        int loopType;
        std::vector<int> notes;
        std::vector<int> indices;  // kNotePeriods index of each note
        int folded;
    } cases[] = {
        // C-5 at 8363 Hz plays as C-2: the lowest window that does not upsample.
        {8363, 100, 0, {61, 62, 63}, {12, 13, 14}, 0},
        // A fast sample may go as low as the window's top allows.
        {44100, 22050, 0, {61, 62, 63}, {33, 34, 35}, 0},
        // A long one is held back by the slot's length: 130,378 bytes at start 42
        // (38 would not upsample, but needs more than a slot).
        {16000, 168000, 0, {61, 63}, {19, 21}, 0},
        // Counted twice for ping-pong, half of it needs the same start.
        {16000, 84000, 2, {61, 63}, {19, 21}, 0},
        // Over four octaves: the busiest window starts at 30, the outliers fold.
        {8363, 100, 0, {13, 30, 61, 62, 63, 64, 100}, {7, 0, 31, 32, 33, 34, 34}, 2},
    };
    for (const auto& c : cases) {
        SongBuilder b;
        b.song.orders = {0};
        b.pattern();
        const int s = c.loopType == 0 ? b.sample(c.frames, c.rate)
                                      : b.sample(c.frames, c.rate, c.loopType, 0, int64_t(c.frames));
        for (size_t k = 0; k < c.notes.size(); ++k) b.note(0, int(k), 0, c.notes[k], s);
        const Converted out = convert(b.song);
        for (size_t k = 0; k < c.notes.size(); ++k)
            EXPECT_EQ(at(out.module, 0, int(k), 0).period, kNotePeriods[size_t(c.indices[k])])
                << c.rate << " " << c.notes[k];
        EXPECT_EQ(out.report.folded, c.folded);
        EXPECT_LE(out.module.samples[0].length, kMaxSampleLength);
        EXPECT_EQ(out.report.samplesCut, 0);
    }
}

TEST(ForeignConvert, SlotsAreResampledWithTheirLoops) {
    SongBuilder b("IT");
    b.song.orders = {0};
    b.pattern();
    // At ProTracker's C-2 rate a sample's note 61 plays as C-2, byte for frame.
    const double c2Rate = 3546895.0 / 428;
    const int plain = b.sample(1000, c2Rate);
    b.sample(1000, 2 * c2Rate, 1, 200, 600);  // C-3 as it is; the tail is not played
    b.sample(1000, c2Rate, 2, 500, 1000);
    const int loud = b.sample(64, c2Rate);
    b.song.samples[size_t(loud - 1)].sixteenBit = true;
    b.song.samples[size_t(loud - 1)].data.assign(64, 12345);
    const int huge = b.sample(300000, c2Rate);
    b.song.samples[size_t(huge - 1)].volume = 99;
    for (int s = plain; s <= huge; ++s) b.note(0, s, 0, 61, s);
    const Converted c = convert(b.song);
    ASSERT_EQ(c.report.slots, 5);
    const SampleHdr& p = c.module.samples[0];
    EXPECT_EQ(p.length, 1000);
    EXPECT_EQ(p.loopLength, 2);
    EXPECT_EQ(p.volume, 48);
    EXPECT_EQ(p.finetune, 0);
    EXPECT_EQ(p.name, "sample 1");
    EXPECT_EQ(c.module.chip[0], 0);  // no loop: the first word is silent
    EXPECT_EQ(c.module.chip[1], 0);
    EXPECT_NE(c.module.chip[100], 0);

    const SampleHdr& f = c.module.samples[1];
    EXPECT_EQ(f.length, 600);
    EXPECT_EQ(f.loopStart, 200);
    EXPECT_EQ(f.loopLength, 400);
    EXPECT_NE(c.module.chip[slotAddress(1)], 0);  // a loop keeps its first word

    // Ping-pong: the loop played back again without its ends, 1,498 frames.
    const SampleHdr& pp = c.module.samples[2];
    EXPECT_EQ(pp.length, 1498);
    EXPECT_EQ(pp.loopStart, 500);
    EXPECT_EQ(pp.loopLength, 998);
    EXPECT_NEAR(c.module.chip[slotAddress(2) + 700], c.module.chip[slotAddress(2) + 1298], 1);

    // 16-bit data keeps its low part in the second plane.
    EXPECT_TRUE(slotIs14Bit(c.module, 3));
    EXPECT_EQ(c.module.chip[slotAddress(3) + 30] * 64 + c.module.chipLo[slotAddress(3) + 30],
              std::lround(12345 / 32768.0 * 8192));

    EXPECT_EQ(c.module.samples[4].length, kMaxSampleLength);
    EXPECT_EQ(c.module.samples[4].volume, 64);
    EXPECT_EQ(c.report.samplesCut, 1);
}

TEST(ForeignConvert, NotesFindTheirSlots) {
    SongBuilder b;
    b.song.orders = {0};
    b.pattern();
    const int s1 = b.sample(), s2 = b.sample();
    FIns split;  // notes below 61 play sample 1, the rest sample 2, an octave down
    for (int i = 0; i < kForeignNotes; ++i) {
        split.sampleMap[size_t(i)] = uint16_t(i < 60 ? s1 : s2);
        split.noteMap[size_t(i)] = uint8_t(i < 60 ? i + 1 : i + 1 - 12);
    }
    b.song.instruments.push_back(split);
    b.note(0, 0, 0, 61, 3);  // sample 2 at note 49
    b.note(0, 1, 0, 61, 0);  // the same slot again: no slot number
    b.note(0, 2, 0, 49, 0);  // sample 1
    b.note(0, 3, 0, 0, 3);   // instrument alone: the slot of the last note
    b.note(0, 4, 0, 61, 9);  // no instrument 9
    b.note(0, 5, 0, 0, 0);
    b.note(0, 6, 1, 61, 0);  // no instrument yet on this track
    b.cell(0, 7, 2).note = FCell::kNoteOff;
    b.cell(0, 8, 2).note = FCell::kNoteCut;
    b.effect(0, 8, 2, '1', 3);
    const Converted c = convert(b.song);
    EXPECT_EQ(at(c.module, 0, 0, 0), (Note{kNotePeriods[0], 2, 0, 0}));
    EXPECT_EQ(at(c.module, 0, 1, 0), (Note{kNotePeriods[0], 0, 0, 0}));
    EXPECT_EQ(at(c.module, 0, 2, 0), (Note{kNotePeriods[0], 1, 0, 0}));
    EXPECT_EQ(at(c.module, 0, 3, 0), (Note{0, 1, 0, 0}));
    EXPECT_EQ(at(c.module, 0, 4, 0), Note{});
    EXPECT_EQ(at(c.module, 0, 6, 1), Note{});
    EXPECT_EQ(at(c.module, 0, 7, 2), (Note{0, 0, 14, 0xC0}));
    EXPECT_EQ(at(c.module, 0, 8, 2), (Note{0, 0, 1, 3}));
    EXPECT_EQ(c.report.notesLeftOut, 2);
    EXPECT_EQ(c.report.converted, 1);
    EXPECT_EQ(c.report.dropped, 1);
}

TEST(ForeignConvert, SecondChannelsFillTheGaps) {
    SongBuilder b("IT", 6);
    b.song.orders = {0};
    b.pattern();
    const int s = b.sample();
    b.note(0, 0, 0, 61, s);
    b.note(0, 0, 5, 73, s);  // both busy: the first channel wins
    b.note(0, 1, 5, 73, s);
    b.effect(0, 2, 5, 'H', 0x44);
    ChannelPick pick;
    pick.tracks = {{{0, 5}, {-1, -1}, {-1, -1}, {-1, -1}}};
    const Converted c = convert(b.song, pick);
    EXPECT_EQ(at(c.module, 0, 0, 0).period, 428);
    EXPECT_EQ(at(c.module, 0, 1, 0).period, 214);
    EXPECT_EQ(at(c.module, 0, 1, 0).sample, 1);  // the cell names its instrument
    EXPECT_EQ(at(c.module, 0, 2, 0), (Note{0, 0, 4, 0x44}));
    EXPECT_EQ(c.report.conflicts, 1);
}

TEST(ForeignConvert, EnvelopesAdlibAndVolumeColumn) {
    SongBuilder b("S3M");
    b.song.orders = {0};
    b.pattern();
    const int s = b.sample();
    b.song.instruments[size_t(s - 1)].envelope = true;
    FSample adlib;
    adlib.adlib = true;
    b.song.samples.push_back(adlib);
    FIns organ;
    organ.sampleMap.fill(2);
    b.song.instruments.push_back(organ);
    for (int row = 0; row < 3; ++row) b.note(0, row, 0, 61, s);
    b.note(0, 3, 1, 61, 2);
    b.note(0, 4, 1, 62, 0);
    b.note(0, 5, 1, 0, 2);
    b.cell(0, 0, 0).volCmd = 'v', b.cell(0, 0, 0).volParam = 70;
    b.cell(0, 1, 0).volCmd = 'v', b.cell(0, 1, 0).volParam = 20;
    b.effect(0, 1, 0, 'H', 0x11);
    b.cell(0, 2, 0).volCmd = 'p', b.cell(0, 2, 0).volParam = 32;
    b.cell(0, 6, 0).volCmd = 'g', b.cell(0, 6, 0).volParam = 12;
    b.cell(0, 7, 0).volCmd = 'e', b.cell(0, 7, 0).volParam = 1;
    const Converted c = convert(b.song);
    EXPECT_EQ(c.report.envelopes, 1);
    EXPECT_EQ(c.report.unsupported, 3);
    EXPECT_EQ(c.report.notesLeftOut, 2);
    EXPECT_EQ(c.report.slots, 1);
    EXPECT_EQ(at(c.module, 0, 0, 0).cmd, 12);
    EXPECT_EQ(at(c.module, 0, 0, 0).param, 64);
    EXPECT_EQ(at(c.module, 0, 1, 0), (Note{428, 1, 4, 0x11}));  // the volume had no room
    EXPECT_EQ(at(c.module, 0, 2, 0).param, 128);
    EXPECT_EQ(at(c.module, 0, 6, 0), (Note{0, 0, 3, 255}));
    EXPECT_EQ(c.report.converted, 4);  // H, v70, p32, g12
    EXPECT_EQ(c.report.dropped, 2);

    b.song.format = "XM";
    const Converted xm = convert(b.song);
    EXPECT_EQ(at(xm.module, 0, 2, 0).param, 255);
    EXPECT_EQ(at(xm.module, 0, 6, 0), (Note{0, 0, 3, 192}));
}

TEST(ForeignConvert, EffectsOfEachFormat) {
    const struct {
        const char* format;
        char letter;
        uint8_t param;
        Note out;
        int converted, dropped;
    } cases[] = {
        {"XM", 'A', 0x12, {0, 0, 10, 0x12}, 0, 0},
        {"XM", 'E', 0x61, {0, 0, 14, 0x61}, 0, 0},
        {"XM", 'R', 0x34, {0, 0, 14, 0x94}, 1, 0},
        {"XM", 'R', 0x30, {}, 0, 1},
        {"XM", 'K', 0x03, {0, 0, 14, 0xC3}, 1, 0},
        {"XM", 'K', 0x20, {0, 0, 14, 0xCF}, 1, 0},
        {"XM", 'G', 0x40, {}, 0, 1},
        {"S3M", 'C', 0x12, {0, 0, 13, 0x12}, 1, 0},
        {"IT", 'C', 0x12, {0, 0, 13, 0x18}, 1, 0},
        {"S3M", 'A', 0x03, {0, 0, 15, 3}, 1, 0},
        {"IT", 'V', 0x40, {}, 0, 1},
    };
    for (const auto& c : cases) {
        SongBuilder b(c.format);
        b.song.orders = {0};
        b.pattern();
        b.effect(0, 9, 0, c.letter, c.param);
        const Converted out = convert(b.song);
        EXPECT_EQ(at(out.module, 0, 9, 0), c.out) << c.format << " " << c.letter;
        EXPECT_EQ(out.report.converted, c.converted) << c.format << " " << c.letter;
        EXPECT_EQ(out.report.dropped, c.dropped) << c.format << " " << c.letter;
    }
}

TEST(ForeignConvert, StartTempoGoesIntoTheFirstRow) {
    const struct {
        int tempo, speed;
        bool busy;  // track 4 holds an effect on row 0
        Note track4, track3, track2;
        int dropped;
    } cases[] = {
        {140, 3, false, {0, 0, 15, 0x8C}, {0, 0, 15, 3}, {}, 0},
        {125, 6, false, {}, {}, {}, 0},
        {20, 40, false, {0, 0, 15, 32}, {0, 0, 15, 31}, {}, 0},
        {300, 6, true, {0, 0, 4, 1}, {0, 0, 15, 255}, {}, 0},
    };
    for (const auto& c : cases) {
        SongBuilder b;
        b.song.tempo = c.tempo;
        b.song.speed = c.speed;
        b.song.orders = {1, 0};
        b.pattern();
        b.pattern();
        if (c.busy) b.effect(1, 0, 3, '4', 1);
        const Converted out = convert(b.song);
        // The first position plays source pattern 1, which became pattern 0.
        EXPECT_EQ(at(out.module, 0, 0, 3), c.track4) << c.tempo;
        EXPECT_EQ(at(out.module, 0, 0, 2), c.track3) << c.tempo;
        EXPECT_EQ(at(out.module, 0, 0, 1), c.track2) << c.tempo;
        EXPECT_EQ(at(out.module, 1, 0, 3), Note{}) << c.tempo;
    }
    // A first row that sets one of them keeps it; the other still comes.
    const struct {
        int param;
        Note track4;
    } own[] = {{0x04, {0, 0, 15, 0x8C}}, {0x90, {0, 0, 15, 3}}};
    for (const auto& c : own) {
        SongBuilder b;
        b.song.tempo = 140;
        b.song.speed = 3;
        b.song.orders = {0};
        b.pattern();
        b.effect(0, 0, 0, 'F', c.param);
        const Converted out = convert(b.song);
        EXPECT_EQ(at(out.module, 0, 0, 3), c.track4) << c.param;
        EXPECT_EQ(at(out.module, 0, 0, 2), Note{}) << c.param;
    }
}

TEST(ForeignConvert, ReportAsJson) {
    ForeignReport r;
    r.format = "IT";
    r.channels = 9, r.slots = 8, r.samplesLeftOut = 7, r.notesLeftOut = 6, r.folded = 5, r.converted = 4;
    r.dropped = 3, r.envelopes = 2, r.samplesCut = 1, r.unsupported = 10, r.conflicts = 11, r.jumps = 12;
    r.songCut = true;
    EXPECT_EQ(
        r.json(),
        R"({"op":"importModule","format":"IT","channels":9,"slots":8,"samplesLeftOut":7,"notesLeftOut":6,)"
        R"("folded":5,"converted":4,"dropped":3,"envelopes":2,"samplesCut":1,"unsupported":10,)"
        R"("conflicts":11,"jumps":12,"songCut":true})");
}

}  // namespace
}  // namespace vk77
