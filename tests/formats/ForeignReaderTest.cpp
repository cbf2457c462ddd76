/*
 * Tests the foreign-module reader by building XM, S3M and IT images in memory, passing them to
 * readForeign through read, and checking the FSong it returns: header fields, decoded cells,
 * sample data, loops, instruments and the error string. Many tests patch a built image through
 * Bytes to plant bad counts, stray pointers or truncation, then expect either a named error or a
 * partial song with empty parts. IT compression is checked both directly, by running ItCompressor
 * output through foreign::itDecompress, and as stored sample data. The helpers noise, average and
 * join produce the frames the reader's output is compared against.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "ForeignImage.h"
#include "ItCompress.h"
#include "formats/ForeignSong.h"

namespace vk77 {
namespace {

using namespace test;

// Every test goes through here, passing the whole image with its exact size.
FSong read(const std::vector<uint8_t>& image) {
    return readForeign(image.data(), image.size());
}

// Noise whose loudness steps through every power of two, so its deltas need
// every width a coding has.
std::vector<int16_t> noise(size_t frames, bool sixteenBit, uint32_t seed = 7) {
    // The seed is fixed, so each call with the same arguments returns the same frames.
    std::mt19937 rng(seed);
    std::vector<int16_t> out(frames);
    const int steps = sixteenBit ? 16 : 8;
    for (size_t i = 0; i < frames; ++i) {
        // The span doubles every 97 frames and wraps after 8 or 16 steps: frame 300 has bits 3, so
        // its value lies in -8..7. At the top step the range reaches -128..127 for 8-bit and the
        // full int16 range for 16-bit.
        const int bits = int(i / 97 % size_t(steps));
        const int32_t span = 1 << bits;
        out[i] = int16_t(int32_t(rng() % uint32_t(2 * span)) - span);
    }
    return out;
}

// Loops over a only, so b must be at least as long; the sum is shifted in int, which rounds down:
// (-3 + 0) >> 1 is -2.
std::vector<int16_t> average(const std::vector<int16_t>& a, const std::vector<int16_t>& b) {
    std::vector<int16_t> out;
    for (size_t i = 0; i < a.size(); ++i) out.push_back(int16_t((a[i] + b[i]) >> 1));
    return out;
}

// Takes a by value so it can append to and return it without touching the caller's copy.
std::vector<uint8_t> join(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Expects control bytes to become spaces, text to stop at a NUL, trailing spaces and non-ASCII
// bytes to drop, and reads past the end to yield zeros.
TEST(ForeignReader, TextIsPrintableAndTrimmed) {
    const uint8_t bytes[] = {'a', 0x07, 'b', ' ', ' ', 0, 'c', 'd', 0xE9, ' '};
    const foreign::Rd rd(bytes, sizeof bytes);
    EXPECT_EQ(rd.text(0, 10), "a b");
    EXPECT_EQ(rd.text(6, 10), "cd");
    EXPECT_EQ(rd.text(6, 1), "c");
    EXPECT_EQ(rd.text(8, 100), "");
    // Only E9 and 20 lie in the buffer; the two missing high bytes read as zero.
    EXPECT_EQ(rd.u32(8), 0x20E9u);
    // An offset far beyond the buffer must give 0 rather than overflowing the bounds check.
    EXPECT_EQ(rd.u8(uint64_t(1) << 62), 0);
}

// An empty image, 400 zero bytes and a real XM cut short must all give the same refusal.
TEST(ForeignReader, UnknownDataIsRefused) {
    for (const std::vector<uint8_t>& image :
         {std::vector<uint8_t>{}, std::vector<uint8_t>(400, 0), XmBuilder{}.build()}) {
        std::vector<uint8_t> cut = image;
        if (!cut.empty()) cut.resize(59);  // one byte short of the smallest XM
        EXPECT_EQ(read(cut).error, "not an XM, S3M or IT module");
    }
}

// ---- XM ----

XmBuilder oneCellSong(std::vector<uint8_t> cell) {
    XmBuilder xm;
    xm.channels = 1;
    xm.patterns[0].rows = 1;
    xm.patterns[0].packed = std::move(cell);
    return xm;
}

// Covers name cleanup, default speed and tempo for zero, a default tracker name for an empty one,
// the plain and packed cell forms, and the effects that must be dropped.
TEST(ForeignReader, XmHeaderAndCells) {
    XmBuilder xm;
    xm.name = "Song\x01Name";
    xm.patterns[0].rows = 3;
    // clang-format off
    xm.patterns[0].packed = {
        49, 1, 0x20, 0x0F, 0x03,  // plain: C-4, instrument 1, volume 16, speed 3
        0x81, 97,                 // packed: key off
        0x98, 36, 5,              // effect 36 does not exist
        0x9C, 0x6A, 0x21, 7,      // volume-column slide down 10, effect X
        0x98, 0, 0x37,            // arpeggio 37
        0x98, 0, 0,               // 000 is no effect
    };
    // clang-format on
    xm.patterns.push_back(XmPattern{0, {}});  // no rows: read as 64
    // The first cell's note 49 becomes 61, the XM note plus 12; volume byte 0x20 becomes 'v' 16,
    // that is 0x20 - 0x10.
    const FSong song = read(xm.build());
    ASSERT_EQ(song.error, "");
    EXPECT_EQ(song.format, "XM");
    EXPECT_EQ(song.name, "Song Name");
    EXPECT_EQ(song.tracker, "FastTracker 2");
    EXPECT_EQ(song.speed, 6);
    EXPECT_EQ(song.tempo, 125);
    EXPECT_EQ(song.channels, 2);
    ASSERT_EQ(song.patterns.size(), 2u);
    ASSERT_EQ(song.patterns[0].rows, 3);
    EXPECT_EQ(song.patterns[1].rows, 64);
    EXPECT_EQ(song.cell(0, 0, 0), (FCell{61, 1, 'v', 16, 'F', 3}));
    EXPECT_EQ(song.cell(0, 0, 1), (FCell{FCell::kNoteOff, 0, 0, 0, 0, 0}));
    EXPECT_EQ(song.cell(0, 1, 0), FCell{});
    // Mask 0x9C carries volume, effect and parameter: 0x6A is 'd' with value 10, and effect 33 is
    // 'X'.
    EXPECT_EQ(song.cell(0, 1, 1), (FCell{0, 0, 'd', 10, 'X', 7}));
    EXPECT_EQ(song.cell(0, 2, 0), (FCell{0, 0, 0, 0, '0', 0x37}));
    EXPECT_EQ(song.cell(0, 2, 1), FCell{});
}

TEST(ForeignReader, XmVolumeColumn) {
    const struct {
        uint8_t byte;
        char letter;
        uint8_t value;
    } cases[] = {{0x0F, 0, 0},    {0x10, 'v', 0},  {0x50, 'v', 64}, {0x51, 0, 0},   {0x65, 'd', 5},
                 {0x7A, 'c', 10}, {0x8F, 'b', 15}, {0x91, 'a', 1},  {0xA3, 'u', 3}, {0xB4, 'h', 4},
                 {0xC8, 'p', 8},  {0xD2, 'l', 2},  {0xE7, 'r', 7},  {0xF9, 'g', 9}};
    for (const auto& c : cases) {
        // 0x84 is a packed cell that carries only the volume byte.
        const FSong song = read(oneCellSong({0x84, c.byte}).build());
        ASSERT_EQ(song.error, "");
        EXPECT_EQ(song.cell(0, 0, 0).volCmd, c.letter) << int(c.byte);
        EXPECT_EQ(song.cell(0, 0, 0).volParam, c.value) << int(c.byte);
    }
}

// For 8-bit data the declared length is in bytes, which equals the frame count.
XmSample xm8(const std::vector<int16_t>& frames) {
    XmSample s;
    s.data = bytes8(deltas(frames));
    s.length = uint32_t(frames.size());
    return s;
}

// Stereo data stores all of the left channel, then all of the right.
XmSample xm16Stereo(const std::vector<int16_t>& left, const std::vector<int16_t>& right) {
    // Here length is the byte count, four per stereo frame; the reader is expected to average the
    // channels, so (7 + 8) >> 1 gives 7.
    XmSample s;
    s.data = join(le16(deltas(left)), le16(deltas(right)));
    s.length = uint32_t(s.data.size());
    s.type = 0x30;
    return s;
}

// Builds a song meant to read identically under every layout build chooses, including a 256-row
// pattern that version 0x0102 stores as 255.
XmBuilder twoSampleSong(uint16_t version) {
    XmBuilder xm;
    xm.version = version;
    xm.tracker = "Our Tracker";
    xm.speed = 3;
    xm.tempo = 140;
    xm.orders = {1, 0, 1};
    // Pattern 0 has 2 rows of 2 channels: one packed note cell and three empty 0x80 cells.
    xm.patterns = {XmPattern{2, {0x81, 49, 0x80, 0x80, 0x80}}, XmPattern{256, {}}};
    XmInstrument ins;
    ins.name = "lead";
    XmSample low = xm8({0, 10, -20, 127, -128, 5, 5, 5});
    low.loopStart = 2, low.loopLength = 4, low.type = 1;
    // finetune 64 should add half a semitone and relativeNote -12 lower by an octave; volume 80 is
    // expected back clamped to 64.
    low.finetune = 64, low.relativeNote = -12, low.volume = 80, low.name = "low";
    const std::vector<int16_t> left = {1000, -32768, 32767, 7}, right = {-999, -32768, 32767, 8};
    XmSample high = xm16Stereo(left, right);
    high.loopStart = 4, high.loopLength = 8, high.type |= 2, high.name = "high";
    ins.samples = {low, high};
    // Keymap slots 48..95 pick the second sample; the reader is expected to shift them 12 notes up
    // and number samples from 1.
    for (size_t i = 48; i < 96; ++i) ins.keymap[i] = 1;
    ins.envelopePoints = 2, ins.envelopeFlags = 1;
    XmInstrument empty;
    empty.name = "empty";
    XmInstrument flat;
    // A single envelope point with the flag set is expected to give no envelope.
    flat.samples = {xm8({1})};
    flat.envelopePoints = 1, flat.envelopeFlags = 1;
    xm.instruments = {ins, empty, flat};
    return xm;
}

// Versions 0x0102 and 0x0103 use the older layout and 0x0102 also its shorter pattern header, yet
// all must give the same song.
TEST(ForeignReader, XmVersionsStoreTheSameSong) {
    for (const uint16_t version : {0x0102, 0x0103, 0x0104}) {
        SCOPED_TRACE(version);
        const FSong song = read(twoSampleSong(version).build());
        ASSERT_EQ(song.error, "");
        EXPECT_EQ(song.tracker, "Our Tracker");
        EXPECT_EQ(song.speed, 3);
        EXPECT_EQ(song.tempo, 140);
        EXPECT_EQ(song.orders, (std::vector<int>{1, 0, 1}));
        ASSERT_EQ(song.patterns.size(), 2u);
        EXPECT_EQ(song.patterns[0].rows, 2);
        EXPECT_EQ(song.cell(0, 0, 0).note, 61);
        EXPECT_EQ(song.patterns[1].rows, 256);
        ASSERT_EQ(song.instruments.size(), 3u);
        ASSERT_EQ(song.samples.size(), 3u);

        const FIns& ins = song.instruments[0];
        EXPECT_EQ(ins.name, "lead");
        EXPECT_TRUE(ins.envelope);
        // XM's keyboard starts at its C-0, our note 13: its C-4 (our 61) is the split.
        EXPECT_EQ(ins.sampleMap[12], 1);
        EXPECT_EQ(ins.sampleMap[59], 1);
        EXPECT_EQ(ins.sampleMap[60], 2);
        EXPECT_EQ(ins.sampleMap[107], 2);
        EXPECT_EQ(ins.sampleMap[0], 0);
        EXPECT_EQ(ins.noteMap[60], 61);
        EXPECT_EQ(song.instruments[1].name, "empty");
        EXPECT_EQ(song.instruments[1].sampleMap[60], 0);
        EXPECT_FALSE(song.instruments[2].envelope);  // one point is no envelope
        EXPECT_EQ(song.instruments[2].sampleMap[60], 3);

        const FSample& low = song.samples[0];
        EXPECT_EQ(low.name, "low");
        EXPECT_EQ(low.data, (std::vector<int16_t>{0, 10, -20, 127, -128, 5, 5, 5}));
        EXPECT_FALSE(low.sixteenBit);
        EXPECT_EQ(low.volume, 64);
        // 8363 Hz scaled by 2 ^ ((0.5 - 12) / 12): half a semitone up from finetune 64, one octave
        // down from relativeNote -12.
        EXPECT_NEAR(low.rate, 8363.0 * std::exp2((0.5 - 12) / 12), 1e-9);
        EXPECT_EQ(low.baseNote, 61);
        EXPECT_EQ(low.loopStart, 2);
        // loopStart 2 plus loopLength 4 gives the end 6.
        EXPECT_EQ(low.loopEnd, 6);
        EXPECT_EQ(low.loopType, 1);

        const FSample& high = song.samples[1];
        EXPECT_TRUE(high.sixteenBit);
        EXPECT_EQ(high.data, (std::vector<int16_t>{0, -32768, 32767, 7}));
        // The byte loop 4..12 divided by 4 bytes per 16-bit stereo frame gives frames 1..3.
        EXPECT_EQ(high.loopStart, 1);
        EXPECT_EQ(high.loopEnd, 3);
        EXPECT_EQ(high.loopType, 2);
        EXPECT_EQ(song.samples[2].data, std::vector<int16_t>{1});
    }
}

// Covers ModPlug ADPCM inside XM and files cut inside sample data or inside an instrument header.
TEST(ForeignReader, XmAdpcmAndShortFiles) {
    XmBuilder xm = oneCellSong({0x80});
    XmInstrument ins;
    XmSample packed;
    // The table turns codes 1, 2, 15, 8, 7 into deltas 1, 2, -1, -8, 7, whose running sums are 1,
    // 3, 2, -6, 1; length 5 counts frames, not stored bytes.
    packed.data = adpcmBytes({0, 1, 2, 3, 4, 5, 6, 7, -8, -7, -6, -5, -4, -3, -2, -1}, {1, 2, 15, 8, 7});
    packed.length = 5;
    packed.mark = 0xAD;
    ins.samples = {packed, xm8({9, 8, 7, 6})};
    // Two copies of the instrument give samples 0..3, so sample 3 ends the file.
    xm.instruments = {ins, ins};
    const std::vector<uint8_t> image = xm.build();
    const FSong whole = read(image);
    ASSERT_EQ(whole.error, "");
    ASSERT_EQ(whole.samples.size(), 4u);
    EXPECT_EQ(whole.samples[0].data, (std::vector<int16_t>{1, 3, 2, -6, 1}));
    // The ADPCM data takes (5 + 1) / 2 + 16 bytes, so the next sample is found.
    EXPECT_EQ(whole.samples[1].data, (std::vector<int16_t>{9, 8, 7, 6}));

    // Cut inside the last sample's data: it keeps what is there.
    std::vector<uint8_t> cut(image.begin(), image.end() - 1);
    // Dropping the last byte leaves 3 of the 4 delta bytes, and those frames must still be
    // returned.
    FSong song = read(cut);
    ASSERT_EQ(song.error, "");
    EXPECT_EQ(song.samples[3].data, (std::vector<int16_t>{9, 8, 7}));

    // Cut inside the second instrument's header: the first stays whole.
    cut.resize(image.size() - 4 - 19 - 80 - 100);
    song = read(cut);
    ASSERT_EQ(song.error, "");
    EXPECT_EQ(song.instruments.size(), 1u);
    EXPECT_EQ(song.samples.size(), 2u);
}

// ---- S3M ----

TEST(ForeignReader, S3mChannelsAndCells) {
    // Expects the channel count to follow the highest enabled channel, cells on disabled channels
    // to vanish, and invalid notes, volumes and commands to be dropped.
    S3mBuilder s3m;
    for (int c = 0; c < 4; ++c) s3m.channelSettings[size_t(c)] = uint8_t(c);
    s3m.channelSettings[8] = 8;
    // Channel 8 is the highest still on, so 9 channels are expected; channel 9 and any left at 255
    // are off.
    s3m.channelSettings[9] = 0x88;  // switched off
    // Speed 0 and tempo 31 are expected to be replaced by 6 and 125.
    s3m.speed = 0;
    s3m.tempo = 31;
    // Reading is expected to stop at the 255 terminator, keeping 254 as it stands.
    s3m.orders = {0, 254, 0, 255, 1};
    // clang-format off
    s3m.patterns[0] = {
        0x20 | 0, 0x41, 3,               // C#4: octave 4 x 12 + 1 + 13
        0x20 | 1, 254, 0,                // note cut
        0x20 | 2, 255, 7,                // instrument alone
        0x20 | 3, 0x4C, 0,               // no such semitone
        0xE0 | 8, 0x50, 2, 64, 1, 0x20,  // note, volume and A20 on channel 8
        0x40 | 5, 10,                    // channel 5 is off
        0x40 | 9, 10,                    // channel 9 is off
        0,                               // end of row 0
        0x40 | 0, 65,                    // no such volume
        0x80 | 1, 0, 9,                  // no command 0
        0x80 | 2, 27, 9,                 // nor 27
        0x80 | 3, 26, 9,                 // Z
        0,                               // end of row 1
    };
    // clang-format on
    s3m.patterns[0].resize(s3m.patterns[0].size() + 62, 0);
    const FSong song = read(s3m.build());
    ASSERT_EQ(song.error, "");
    EXPECT_EQ(song.format, "S3M");
    EXPECT_EQ(song.name, "s3m song");
    EXPECT_EQ(song.tracker, "Scream Tracker 3");
    EXPECT_EQ(song.speed, 6);
    EXPECT_EQ(song.tempo, 125);
    EXPECT_EQ(song.orders, (std::vector<int>{0, 254, 0}));
    EXPECT_EQ(song.channels, 9);
    EXPECT_EQ(song.cell(0, 0, 0), (FCell{62, 3, 0, 0, 0, 0}));
    EXPECT_EQ(song.cell(0, 0, 1), (FCell{FCell::kNoteCut, 0, 0, 0, 0, 0}));
    EXPECT_EQ(song.cell(0, 0, 2), (FCell{0, 7, 0, 0, 0, 0}));
    EXPECT_EQ(song.cell(0, 0, 3), FCell{});
    EXPECT_EQ(song.cell(0, 0, 5), FCell{});
    // Note byte 0x50 is octave 5, semitone 0: 5 x 12 + 0 + 13 = 73.
    EXPECT_EQ(song.cell(0, 0, 8), (FCell{73, 2, 'v', 64, 'A', 0x20}));
    EXPECT_EQ(song.cell(0, 1, 0), FCell{});
    EXPECT_EQ(song.cell(0, 1, 1), FCell{});
    EXPECT_EQ(song.cell(0, 1, 2), FCell{});
    EXPECT_EQ(song.cell(0, 1, 3), (FCell{0, 0, 0, 0, 'Z', 9}));
    EXPECT_EQ(song.cell(0, 63, 8), FCell{});
}

// The tracker name is expected to follow the version's high nibble, with an unrecognised one such
// as 0x2000 falling back to Scream Tracker 3.
TEST(ForeignReader, S3mTrackerNames) {
    const struct {
        int version;
        const char* tracker;
    } cases[] = {{0x1320, "Scream Tracker 3"},
                 {0x3216, "Impulse Tracker (S3M)"},
                 {0x4050, "Schism Tracker (S3M)"},
                 {0x5130, "OpenMPT (S3M)"},
                 {0x2000, "Scream Tracker 3"}};
    for (const auto& c : cases) {
        S3mBuilder s3m;
        s3m.version = c.version;
        EXPECT_EQ(read(s3m.build()).tracker, c.tracker);
    }
}

// Covers signed and unsigned PCM, 16-bit stereo averaging, ADPCM, AdLib and empty entries, an
// oversized length, field clamping and one instrument built per sample.
TEST(ForeignReader, S3mSamples) {
    S3mBuilder s3m;
    s3m.sampleFormat = 1;
    S3mSample plain;
    plain.name = "plain";
    plain.data = {0x80, 0x7F, 0x00, 0xFF};
    plain.length = 4;
    plain.loopBegin = 1, plain.loopEnd = 9, plain.flags = 1;
    plain.volume = 70;
    // A rate of 0 is expected back as 8363, volume 70 as 64 and the loop end 9 clamped to the 4
    // frames.
    plain.rate = 0;
    S3mSample stereo;
    stereo.fileName = "STEREO.SMP";
    // In signed format the averages are (100 - 300) >> 1 = -100 and (-1 - 2) >> 1 = -2.
    stereo.data = join(le16({100, -1}), le16({-300, -2}));
    stereo.length = 2, stereo.flags = 2 | 4;
    stereo.loopBegin = 0, stereo.loopEnd = 1;
    S3mSample packed;
    // Codes 1, 1, 15 give deltas 5, 5, -5, hence the frames 5, 10, 5.
    packed.data = adpcmBytes({0, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -5}, {1, 1, 15});
    packed.length = 3, packed.pack = 4;
    S3mSample adlib;
    adlib.type = 2;
    adlib.name = "organ";
    S3mSample empty;
    empty.type = 0;
    S3mSample huge = plain;
    // One frame more than 64 Mi; the sample is expected to come back with no data.
    huge.length = (64u << 20) + 1;
    s3m.samples = {plain, stereo, packed, adlib, empty, huge};
    FSong song = read(s3m.build());
    ASSERT_EQ(song.error, "");
    ASSERT_EQ(song.samples.size(), 6u);
    EXPECT_EQ(song.samples[0].name, "plain");
    EXPECT_EQ(song.samples[0].data, (std::vector<int16_t>{-128, 127, 0, -1}));
    EXPECT_EQ(song.samples[0].volume, 64);
    EXPECT_EQ(song.samples[0].rate, 8363);
    EXPECT_EQ(song.samples[0].loopStart, 1);
    EXPECT_EQ(song.samples[0].loopEnd, 4);
    EXPECT_EQ(song.samples[0].loopType, 1);
    EXPECT_EQ(song.samples[1].name, "STEREO.SMP");
    EXPECT_EQ(song.samples[1].data, (std::vector<int16_t>{-100, -2}));
    EXPECT_TRUE(song.samples[1].sixteenBit);
    EXPECT_EQ(song.samples[1].loopType, 0);  // a loop of one frame
    EXPECT_EQ(song.samples[2].data, (std::vector<int16_t>{5, 10, 5}));
    EXPECT_TRUE(song.samples[3].adlib);
    EXPECT_EQ(song.samples[3].name, "organ");
    EXPECT_TRUE(song.samples[3].data.empty());
    EXPECT_FALSE(song.samples[4].adlib);
    EXPECT_TRUE(song.samples[5].data.empty());
    ASSERT_EQ(song.instruments.size(), 6u);
    EXPECT_EQ(song.instruments[1].name, "STEREO.SMP");
    // Each S3M sample becomes an instrument that maps all 120 notes to itself, each note to the
    // next number up.
    EXPECT_EQ(song.instruments[1].sampleMap[0], 2);
    EXPECT_EQ(song.instruments[1].sampleMap[119], 2);
    EXPECT_EQ(song.instruments[1].noteMap[119], 120);

    // Unsigned 8-bit: 0x80 becomes 0 and 0x00 becomes -128. 16-bit stereo: 100 becomes -32668 and
    // -300 becomes 32468, averaging to -100; -1 and -2 become 32767 and 32766, averaging to 32766.
    s3m.sampleFormat = 2;  // unsigned
    song = read(s3m.build());
    EXPECT_EQ(song.samples[0].data, (std::vector<int16_t>{0, -1, -128, 127}));
    EXPECT_EQ(song.samples[1].data, (std::vector<int16_t>{-100, 32766}));
}

TEST(ForeignReader, S3mPatternPointerZeroIsEmpty) {
    // Claims two patterns while only one pointer was written; the second slot at 100 lies in the
    // zero padding before the first pattern at 112, so its pointer is 0.
    Bytes image{S3mBuilder{}.build()};
    image.u16(36, 2);
    image.grow(400);
    const FSong song = read(image.b);
    ASSERT_EQ(song.patterns.size(), 2u);
    EXPECT_EQ(song.patterns[1].rows, 64);
    for (const FCell& cell : song.patterns[1].cells) EXPECT_EQ(cell, FCell{});
}

// ---- IT ----

TEST(ForeignReader, ItCompressionRoundTrips) {
    for (const bool sixteen : {false, true}) {
        for (const bool it215 : {false, true}) {
            SCOPED_TRACE(std::string(sixteen ? "16" : "8") + (it215 ? " 2.15" : " 2.14"));
            // More than one block, so the coding restarts.
            const std::vector<int16_t> frames = noise(sixteen ? 0x4000 + 777 : 0x8000 + 777, sixteen);
            const std::vector<uint8_t> packed = ItCompressor(sixteen, it215).compress(frames);
            const foreign::Rd rd(packed.data(), packed.size());
            uint64_t position = 0;
            std::vector<int16_t> out;
            foreign::itDecompress(rd, position, frames.size(), sixteen, it215, out);
            EXPECT_EQ(out, frames);
            // The decoder must consume exactly the compressed bytes, which matters for stereo data
            // stored back to back.
            EXPECT_EQ(position, packed.size());
        }
    }
}

// Compresses each channel on its own and stores the right one after the left; length is frames per
// channel. Flag 2 follows sixteen, flag 4 a right channel, flag 8 is set on every sample made
// here, and convert bit 4 follows it215.
ItSample compressed(const std::vector<int16_t>& left, const std::vector<int16_t>& right, bool sixteen,
                    bool it215) {
    const ItCompressor coder(sixteen, it215);
    ItSample s;
    s.data = coder.compress(left);
    if (!right.empty()) s.data = join(s.data, coder.compress(right));
    s.length = uint32_t(left.size());
    s.flags = 1 | 8 | (sixteen ? 2 : 0) | (right.empty() ? 0 : 4);
    s.convert = 1 | (it215 ? 4 : 0);
    return s;
}

TEST(ForeignReader, ItSamplesOfEveryCoding) {
    const std::vector<int16_t> left8 = noise(3000, false, 1), right8 = noise(3000, false, 2);
    const std::vector<int16_t> left16 = noise(1000, true, 3), right16 = noise(1000, true, 4);
    ItBuilder it;
    it.samples.push_back(compressed(left8, {}, false, false));
    it.samples.push_back(compressed(left8, right8, false, true));
    it.samples.push_back(compressed(left16, right16, true, false));
    it.samples.push_back(compressed(left16, {}, true, true));
    ItSample pcm;
    pcm.data = le16({0, 0x7FFF, -0x8000});
    // Convert 0 means unsigned, so 0 becomes -0x8000, 0x7FFF becomes -1, and -0x8000 (0x8000)
    // becomes 0.
    pcm.length = 3, pcm.flags = 1 | 2, pcm.convert = 0;  // unsigned
    it.samples.push_back(pcm);
    ItSample packed;
    packed.data = adpcmBytes({0, 3}, {1, 1, 1});
    // The short table fills only its first two deltas; code 1 adds 3 each time, giving 3, 6, 9.
    packed.length = 3, packed.convert = 255;
    it.samples.push_back(packed);
    const FSong song = read(it.build());
    ASSERT_EQ(song.error, "");
    ASSERT_EQ(song.samples.size(), 6u);
    EXPECT_EQ(song.samples[0].data, left8);
    EXPECT_FALSE(song.samples[0].sixteenBit);
    EXPECT_EQ(song.samples[1].data, average(left8, right8));
    EXPECT_EQ(song.samples[2].data, average(left16, right16));
    EXPECT_TRUE(song.samples[2].sixteenBit);
    EXPECT_EQ(song.samples[3].data, left16);
    EXPECT_EQ(song.samples[4].data, (std::vector<int16_t>{-0x8000, -1, 0}));
    EXPECT_EQ(song.samples[5].data, (std::vector<int16_t>{3, 6, 9}));
}

TEST(ForeignReader, ItCompressedBlockPastTheEndLeavesSilence) {
    // A full first block plus 100 frames in a second, whose last byte is then dropped.
    const std::vector<int16_t> frames = noise(0x8000 + 100, false);
    std::vector<uint8_t> packed = ItCompressor(false, false).compress(frames);
    packed.pop_back();
    const foreign::Rd rd(packed.data(), packed.size());
    uint64_t position = 0;
    std::vector<int16_t> out;
    foreign::itDecompress(rd, position, frames.size(), false, false, out);
    // The output keeps the declared length: the intact block decodes exactly and the damaged one
    // comes back as silence.
    ASSERT_EQ(out.size(), frames.size());
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + 0x8000, frames.begin()));
    EXPECT_TRUE(std::all_of(out.begin() + 0x8000, out.end(), [](int16_t f) { return f == 0; }));
}

// Flags 0x10 and 0x20 switch on the loop and sustain loop, 0x40 and 0x80 make them type 2; a loop
// of under two frames or an empty one yields to an active sustain loop, or else to none.
TEST(ForeignReader, ItLoops) {
    const struct {
        int flags;
        uint32_t begin, end, sustainBegin, sustainEnd;
        int64_t loopStart, loopEnd;
        int type;
    } cases[] = {
        {0x10, 2, 8, 0, 0, 2, 8, 1},
        {0x10 | 0x40, 2, 80, 0, 0, 2, 10, 2},  // the end is clamped to the frames
        {0x10 | 0x20, 4, 4, 1, 5, 1, 5, 1},    // an empty loop gives way to the sustain loop
        {0x10 | 0x20 | 0x80, 4, 4, 1, 5, 1, 5, 2},
        {0x10, 4, 4, 1, 5, 0, 0, 0},    // no sustain loop to fall back on
        {0x20, 1, 5, 6, 9, 6, 9, 1},    // only the sustain loop is on
        {0x10, 9, 10, 0, 0, 9, 10, 0},  // one frame is no loop
    };
    for (const auto& c : cases) {
        ItBuilder it;
        ItSample s;
        // Ten 8-bit frames, so loop ends beyond 10 are clamped.
        s.data = std::vector<uint8_t>(10, 1);
        s.length = 10;
        s.flags = 1 | c.flags;
        s.loopBegin = c.begin, s.loopEnd = c.end, s.sustainBegin = c.sustainBegin,
        s.sustainEnd = c.sustainEnd;
        it.samples = {s};
        const FSample sample = read(it.build()).samples.at(0);
        EXPECT_EQ(sample.loopType, c.type) << c.flags;
        // Bounds are checked only for loops that survive; with type 0 their values do not matter.
        if (c.type != 0) {
            EXPECT_EQ(sample.loopStart, c.loopStart) << c.flags;
            EXPECT_EQ(sample.loopEnd, c.loopEnd) << c.flags;
        }
    }
}

// Covers clamping, rate fallback, the file name standing in for an empty name, a sample header
// placed too near the end, a sample without data, and one instrument per sample.
TEST(ForeignReader, ItSampleHeaders) {
    ItBuilder it;
    ItSample named;
    named.fileName = "FILE.WAV";
    named.volume = 99;
    named.rate = 0;
    named.data = {1, 2};
    named.length = 2;
    ItSample noData = named;
    noData.flags = 0;
    noData.name = "nothing";
    it.samples = {named, named, noData};
    Bytes image{it.build()};
    // With orders {0, 255} and no instruments the sample table starts at 194, so this rewrites the
    // second sample's pointer to a place where its 80-byte header cannot fit.
    image.u32(192 + 2 + 4, uint32_t(image.size() - 40));  // sample 2 lies too near the end
    const FSong song = read(image.b);
    ASSERT_EQ(song.error, "");
    ASSERT_EQ(song.samples.size(), 3u);
    EXPECT_EQ(song.samples[0].name, "FILE.WAV");
    EXPECT_EQ(song.samples[0].volume, 64);
    EXPECT_EQ(song.samples[0].rate, 8363);
    EXPECT_EQ(song.samples[0].data, (std::vector<int16_t>{1, 2}));
    EXPECT_EQ(song.samples[1].name, "");
    EXPECT_TRUE(song.samples[1].data.empty());
    EXPECT_EQ(song.samples[2].name, "nothing");
    EXPECT_TRUE(song.samples[2].data.empty());
    // Without instrument mode every sample is its own instrument.
    ASSERT_EQ(song.instruments.size(), 3u);
    // The third sample's own instrument maps note 40 to sample 3.
    EXPECT_EQ(song.instruments[2].sampleMap[40], 3);
}

// With flags 4 the instruments are read. Compatible versions below 0x200 take the envelope from
// the byte at +17, later ones from the byte at +304, and each case sets only the byte its version
// reads.
TEST(ForeignReader, ItInstruments) {
    for (const int compatible : {0x0100, 0x0214}) {
        ItBuilder it;
        it.flags = 4;
        it.compatible = compatible;
        it.samples.resize(2);
        ItInstrument ins;
        ins.name = "keys";
        for (size_t i = 0; i < 120; ++i) ins.keyboard[2 * i] = uint8_t(i), ins.keyboard[2 * i + 1] = 1;
        ins.keyboard[2 * 60] = 72, ins.keyboard[2 * 60 + 1] = 2;   // C-5 plays C-6 on sample 2
        // Note 120 and sample 3 are both out of range, so that key falls back to the plain note
        // with no sample.
        ins.keyboard[2 * 61] = 120, ins.keyboard[2 * 61 + 1] = 3;  // no such note, no such sample
        ins.envelopeOld = compatible < 0x200 ? 1 : 0;
        ins.envelopeNew = compatible < 0x200 ? 0 : 1;
        ItInstrument quiet;
        quiet.envelopeOld = compatible < 0x200 ? 0 : 1;
        it.instruments = {ins, quiet};
        Bytes image{it.build()};
        // Offset 5 points into the song header, so the second instrument is expected to read as a
        // default: no envelope, no samples and notes unchanged.
        image.u32(192 + 2 + 4, 5);  // the second instrument's pointer misses
        const FSong song = read(image.b);
        ASSERT_EQ(song.error, "");
        ASSERT_EQ(song.instruments.size(), 2u);
        const FIns& keys = song.instruments[0];
        EXPECT_EQ(keys.name, "keys");
        EXPECT_TRUE(keys.envelope) << compatible;
        EXPECT_EQ(keys.sampleMap[0], 1);
        EXPECT_EQ(keys.noteMap[0], 1);
        EXPECT_EQ(keys.sampleMap[60], 2);
        // Keyboard note 72 is expected back one higher, as 73.
        EXPECT_EQ(keys.noteMap[60], 73);
        EXPECT_EQ(keys.sampleMap[61], 0);
        EXPECT_EQ(keys.noteMap[61], 62);
        const FIns& missing = song.instruments[1];
        EXPECT_FALSE(missing.envelope);
        EXPECT_EQ(missing.sampleMap[60], 0);
        EXPECT_EQ(missing.noteMap[60], 61);
    }
}

// Covers tracker detection, speed and tempo fallback, disabled channels, an out-of-range row
// count, mask reuse and repeat, special notes and the volume ranges.
TEST(ForeignReader, ItPatterns) {
    ItBuilder it;
    it.name = "pattern test";
    it.createdWith = 0x5123;
    it.speed = 0;
    it.tempo = 20;
    it.panning[3] = 0x80;  // channel 4 is off
    it.orders = {1, 254, 0, 255, 0};
    // 300 rows is expected back as 64.
    it.patternRows = {64, 300, 2};
    // clang-format off
    it.patterns = {
        std::vector<uint8_t>(64, 0),
        {
            0x80 | 10, 0x0F, 0, 1, 65, 20, 9,  // channel 10: C-0, instrument 1, volume a0, T09
            0x80 | 4, 0x01, 60,                // channel 4 is off
            0,                                 // end of row 0
            10, 119, 2, 212, 27, 3,            // channel 10, same mask: B-9, 2, h9, no command 27
            0,                                 // end of row 1
            0x80 | 10, 0xF0,                   // repeat all four
            0,                                 // end of row 2
            0x80 | 1, 0x01, 120,               // note fade
            0x80 | 2, 0x01, 254,               // note cut
            0x80 | 3, 0x05, 255, 125,          // note off; volume 125 is nothing
            0x80 | 5, 0x04, 128,               // panning 0
        },
        {
            0x80 | 1, 0x08, 1, 0x10,           // A10
            0x80 | 2, 0x04, 192,               // panning 64
            0,                                 // end of row 0
            0x80 | 2, 0x04, 213,               // nothing
        },
    };
    // clang-format on
    const FSong song = read(it.build());
    ASSERT_EQ(song.error, "");
    EXPECT_EQ(song.format, "IT");
    EXPECT_EQ(song.name, "pattern test");
    EXPECT_EQ(song.tracker, "OpenMPT");
    EXPECT_EQ(song.speed, 6);
    EXPECT_EQ(song.tempo, 125);
    EXPECT_EQ(song.orders, (std::vector<int>{1, 254, 0}));
    EXPECT_EQ(song.channels, 10);
    ASSERT_EQ(song.patterns.size(), 3u);
    EXPECT_EQ(song.patterns[0].rows, 64);
    EXPECT_EQ(song.patterns[1].rows, 64);
    EXPECT_EQ(song.patterns[2].rows, 2);
    // Channel byte 0x80 | 10 is channel 10, cell index 9; note 0 reads as 1, volume 65 as 'a' 0,
    // and command 20 as 'T'.
    EXPECT_EQ(song.cell(1, 0, 9), (FCell{1, 1, 'a', 0, 'T', 9}));
    EXPECT_EQ(song.cell(1, 0, 3), FCell{});
    // Row 1 reuses mask 0x0F, so the four fields follow without a new mask byte.
    EXPECT_EQ(song.cell(1, 1, 9), (FCell{120, 2, 'h', 9, 0, 0}));
    // Mask 0xF0 repeats the last note, instrument, volume and command; since command 27 was
    // dropped, no command repeats.
    EXPECT_EQ(song.cell(1, 2, 9), (FCell{120, 2, 'h', 9, 0, 0}));
    EXPECT_EQ(song.cell(1, 3, 0), (FCell{FCell::kNoteFade, 0, 0, 0, 0, 0}));
    EXPECT_EQ(song.cell(1, 3, 1), (FCell{FCell::kNoteCut, 0, 0, 0, 0, 0}));
    EXPECT_EQ(song.cell(1, 3, 2), (FCell{FCell::kNoteOff, 0, 0, 0, 0, 0}));
    EXPECT_EQ(song.cell(1, 3, 4), (FCell{0, 0, 'p', 0, 0, 0}));
    EXPECT_EQ(song.cell(2, 0, 0), (FCell{0, 0, 0, 0, 'A', 0x10}));
    EXPECT_EQ(song.cell(2, 0, 1), (FCell{0, 0, 'p', 64, 0, 0}));
    EXPECT_EQ(song.cell(2, 1, 1), FCell{});
}

// The IT volume byte falls in ranges: 0..64 'v', 65..124 four 10-value slides, 128..192 'p' 0..64,
// 193..212 'g' and 'h'; 125..127 and 213..255 mean nothing.
TEST(ForeignReader, ItVolumeColumn) {
    const struct {
        uint8_t byte;
        char letter;
        uint8_t value;
    } cases[] = {{0, 'v', 0},   {64, 'v', 64}, {65, 'a', 0},   {74, 'a', 9},  {75, 'b', 0},
                 {94, 'c', 9},  {95, 'd', 0},  {105, 'e', 0},  {124, 'f', 9}, {125, 0, 0},
                 {127, 0, 0},   {128, 'p', 0}, {192, 'p', 64}, {193, 'g', 0}, {202, 'g', 9},
                 {203, 'h', 0}, {212, 'h', 9}, {213, 0, 0},    {255, 0, 0}};
    for (const auto& c : cases) {
        ItBuilder it;
        // Channel 1 with mask 5 (note and volume), note 1, the tested volume, then the end of the
        // row.
        it.patterns[0] = {0x81, 0x05, 1, c.byte, 0};
        const FSong song = read(it.build());
        ASSERT_EQ(song.error, "");
        EXPECT_EQ(song.cell(0, 0, 0).volCmd, c.letter) << int(c.byte);
        EXPECT_EQ(song.cell(0, 0, 0).volParam, c.value) << int(c.byte);
    }
}

// Each case patches one 16-bit header field and pads to 400 bytes; a count past its limit, or
// tables that would run beyond the file, must give the named error, while a value at the limit
// reads cleanly.
TEST(ForeignReader, HeaderFaults) {
    const std::vector<uint8_t> xm = XmBuilder{}.build(), s3m = S3mBuilder{}.build(), it = ItBuilder{}.build();
    const struct {
        const std::vector<uint8_t>& image;
        size_t at;
        int value;
        const char* error;
    } cases[] = {
        {xm, 58, 0x0101, "XM version 1.01 is not supported (1.02 to 1.04)"},
        {xm, 58, 0x0210, "XM version 2.16 is not supported (1.02 to 1.04)"},
        {xm, 68, 0, "damaged XM header"},
        {xm, 68, 65, "damaged XM header"},
        {xm, 64, 257, "damaged XM header"},
        {xm, 70, 257, "damaged XM header"},
        {xm, 72, 129, "damaged XM header"},
        {xm, 68, 64, ""},
        {s3m, 36, 257, "damaged S3M header"},
        {s3m, 34, 256, "damaged S3M header"},
        {s3m, 32, 1025, "damaged S3M header"},
        {s3m, 32, 400, "damaged S3M header"},  // the pointer tables run past the file
        {s3m, 36, 2, ""},
        {it, 38, 4001, "damaged IT header"},
        {it, 36, 4001, "damaged IT header"},
        {it, 34, 256, "damaged IT header"},
        {it, 32, 1025, "damaged IT header"},
        {it, 38, 100, "damaged IT header"},
        {it, 38, 4, ""},
    };
    for (const auto& c : cases) {
        // Copies the shared image, so each case patches a fresh one.
        Bytes image{c.image};
        image.u16(c.at, c.value);
        image.grow(400);
        EXPECT_EQ(read(image.b).error, c.error) << c.at << " " << c.value;
    }
}

// Samples that share one stretch of data, each claiming 64 Mi frames of it,
// must not ask for more than the file could ever hold.
TEST(ForeignReader, SharedSampleDataIsBounded) {
    constexpr int kSamples = 4000;
    // 192 + 4 x 4000 = 16192, where the one shared sample header starts.
    const size_t header = 192 + 4 * kSamples;
    Bytes image;
    image.text(0, "IMPM");
    image.u16(36, kSamples);
    for (size_t s = 0; s < kSamples; ++s) image.u32(192 + 4 * s, uint32_t(header));
    image.text(header, "IMPS");
    // Flags 1 | 8: sample present and compressed, as compressed() sets them; 8-bit.
    image.u8(header + 18, 1 | 8);
    image.u32(header + 48, 64u << 20);
    image.u32(header + 72, uint32_t(header + 80));
    // The 64 zero bytes read as 32 two-byte block lengths of zero.
    image.grow(header + 80 + 64);  // 32 compressed blocks that say they are empty
    const FSong song = read(image.b);
    ASSERT_EQ(song.error, "");
    ASSERT_EQ(song.samples.size(), size_t(kSamples));
    uint64_t frames = 0;
    for (const FSample& s : song.samples) frames += s.data.size();
    // The file is 16192 + 80 + 64 = 16336 bytes, so all 4000 samples together must decode to
    // exactly 130688 frames, however many each one claims.
    EXPECT_EQ(frames, 8 * image.size());
}

}  // namespace
}  // namespace vk77
