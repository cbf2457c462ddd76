/*
 * Feeds readAhxInstruments hand-built byte images: single THXI and HVLI instrument files, and
 * whole songs from SongImage. The tests check the decoded SynthIns fields, the names and the exact
 * error string returned. Songs are tried in both AHX and HivelyTracker form, at their largest
 * accepted sizes, and cut off at every length. On any error the caller's vector must keep its old
 * contents.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "formats/AhxImage.h"
#include "formats/AhxReader.h"

namespace vk77 {
namespace {

using test::Bytes;
using test::record;
using test::SongImage;
using test::text;
using test::operator+;

// Returns the reader's message, which is empty on success.
std::string read(const Bytes& b, std::vector<AhxInstrument>& out) {
    return readAhxInstruments(b.data(), b.size(), out);
}

TEST(AhxReader, InstrumentFiles) {
    // AHX steps: fx2 in bits 5-7, fx1 in 2-4, waveform split over two bytes; 6 and 7 mean C and F.
    const Bytes thxi = Bytes{'T', 'H', 'X', 'I'} + record(50, 3) +
                       Bytes{0xFC, 0x00, 1, 2, 0x1A, 0xC5, 3, 4, 0x03, 0x80, 0, 0} + text("a lead");
    std::vector<AhxInstrument> out;
    ASSERT_EQ(read(thxi, out), "");
    ASSERT_EQ(out.size(), 1u);
    const SynthIns& ins = out[0].ins;
    EXPECT_TRUE(ins.active);
    EXPECT_EQ(out[0].name, "a lead");
    EXPECT_FALSE(out[0].ringMod);
    EXPECT_EQ(ins.volume, 50);
    EXPECT_EQ(ins.waveLength, 5);
    // Record byte 1 gives filter speed 2, and the high bit of byte 12 adds 32, giving 34.
    EXPECT_EQ(ins.filterSpeed, 34);
    EXPECT_EQ(ins.filterLower, 10);
    EXPECT_EQ(ins.hardCutFrames, 3);
    // Byte 14 holds release in bit 7, a hard cut of 3 in bits 4 to 6, and vibrato depth 7 below.
    EXPECT_TRUE(ins.hardCutRelease);
    EXPECT_EQ(ins.vibratoDepth, 7);
    EXPECT_EQ(ins.plistLength, 3);
    // 0xFC puts 7 in both effect fields, which reads as F. In the next step, 0x1A gives fx1 6,
    // which reads as C.
    EXPECT_EQ(ins.plist[0], (PlistStep{0, false, 0, 0xF, 0xF, 1, 2}));
    EXPECT_EQ(ins.plist[1], (PlistStep{5, true, 5, 0xC, 0, 3, 4}));
    EXPECT_EQ(ins.plist[2], (PlistStep{0, false, 7, 0, 0, 0, 0}));

    // HivelyTracker steps are five bytes, as in our own byte form; 7 and 8 are ring modulation.
    const Bytes hvli = Bytes{'H', 'V', 'L', 'I'} + record(64, 1) + Bytes{7, 3 | 8 << 3, 0x40 | 13, 9, 10};
    ASSERT_EQ(read(hvli, out), "");
    EXPECT_EQ(out[0].ins.plist[0], (PlistStep{13, true, 3, 7, 8, 9, 10}));
    EXPECT_TRUE(out[0].ringMod);
    EXPECT_EQ(out[0].name, "");

    // The shortest instrument: 26 bytes, no steps, no name.
    ASSERT_EQ(read(Bytes{'T', 'H', 'X', 'I'} + record(64, 0), out), "");
    EXPECT_EQ(out[0].ins.plistLength, 0);
}

// Instrument one has a single step with fx1 4 and param 0x31; instrument two has no steps.
SongImage twoInstrumentSong(bool hively) {
    SongImage s;
    s.hively = hively;
    const Bytes toggle = hively ? Bytes{4, 0, 1, 0x31, 0} : Bytes{4 << 2, 1, 0x31, 0};
    s.instruments = {record(30, 1) + toggle, record(40, 0)};
    s.names = {"bass", "snare"};
    return s;
}

TEST(AhxReader, SongsGiveTheirInstrumentsAndNames) {
    for (bool hively : {false, true}) {
        SCOPED_TRACE(hively ? "HVL" : "THX");
        std::vector<AhxInstrument> out;
        SongImage song = twoInstrumentSong(hively);
        ASSERT_EQ(read(song.bytes(), out), "");
        ASSERT_EQ(out.size(), 2u);
        EXPECT_EQ(out[0].name, "bass");
        EXPECT_EQ(out[1].name, "snare");
        EXPECT_EQ(out[0].ins.volume, 30);
        EXPECT_EQ(out[1].ins.volume, 40);
        EXPECT_EQ(out[0].ins.plist[0].fx1, 4);
        EXPECT_EQ(out[0].ins.plist[0].param1, 0x31);

        // These are the largest sizes the reader accepts, and the names are still found past the
        // larger track and position data.
        song.track0Stored = false;
        song.channels = 16;
        song.positions = 1000;
        ASSERT_EQ(read(song.bytes(), out), "");
        EXPECT_EQ(out[1].name, "snare");
    }
    // AHX's first version kept four bits for the modulation toggles.
    SongImage v0 = twoInstrumentSong(false);
    v0.version = 0;
    std::vector<AhxInstrument> out;
    ASSERT_EQ(read(v0.bytes(), out), "");
    // Version 0 keeps only the low four bits of 0x31.
    EXPECT_EQ(out[0].ins.plist[0].param1, 0x01);
}

TEST(AhxReader, RefusesWhatItCannotRead) {
    // Each file announces two steps but has one byte fewer than two steps need: 8 bytes for THXI
    // and 10 for HVLI.
    const Bytes thxi = Bytes{'T', 'H', 'X', 'I'} + record(64, 2) + Bytes(7, 0);
    const Bytes hvli = Bytes{'H', 'V', 'L', 'I'} + record(64, 2) + Bytes(9, 0);
    auto song = [](auto change) {
        SongImage s = twoInstrumentSong(true);
        change(s);
        return s.bytes();
    };
    const Bytes thx = twoInstrumentSong(false).bytes();
    // Bytes 4 and 5 hold the big-endian offset of the name table.
    const size_t namesAt = size_t(thx[4]) << 8 | thx[5];
    const struct {
        Bytes bytes;
        const char* message;
    } cases[] = {
        {thxi, "damaged instrument file"},
        {hvli, "damaged instrument file"},
        {Bytes{'T', 'H', 'X', 'I'} + Bytes(21, 0), "not an AHX or HivelyTracker file"},
        {Bytes{'T', 'H', 'X', 3} + Bytes(20, 0), "not an AHX or HivelyTracker file"},
        {Bytes{'H', 'V', 'L', 2} + Bytes(20, 0), "not an AHX or HivelyTracker file"},
        {Bytes{'T', 'H', 'X', 0} + Bytes(9, 0), "not an AHX or HivelyTracker file"},
        {Bytes{'H', 'V', 'L', 0} + Bytes(11, 0), "not an AHX or HivelyTracker file"},
        {Bytes{'M', '.', 'K', '.'} + Bytes(40, 0), "not an AHX or HivelyTracker file"},
        {song([](SongImage& s) { s.channels = 17; }), "damaged song file"},
        {song([](SongImage& s) { s.positions = 1001; }), "damaged song file"},
        {song([](SongImage& s) { s.trackLength = 65; }), "damaged song file"},
        {song([](SongImage& s) { s.instruments.resize(65, record(1, 0)); }), "damaged song file"},
        {song([](SongImage& s) { s.instruments.clear(); }), "the song has no instruments"},
        {Bytes(thx.begin(), thx.begin() + long(namesAt) - 1), "damaged song file"},  // a record short
        {Bytes(thx.begin(), thx.begin() + 40), "damaged song file"},                 // inside the tracks
    };
    for (const auto& c : cases) {
        // A refused read must leave this entry in place.
        std::vector<AhxInstrument> out(1);
        out[0].name = "kept";
        EXPECT_EQ(read(c.bytes, out), c.message) << c.bytes.size() << " bytes";
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0].name, "kept");
    }
    // A cut anywhere in a song ends in a message, unless it only shortens the names.
    const std::set<std::string> allowed = {"damaged song file", "not an AHX or HivelyTracker file"};
    // Every prefix of a song is read. A cut before the name table must give one of the two
    // messages, while a cut inside the names still succeeds.
    for (bool hively : {false, true}) {
        const Bytes whole = twoInstrumentSong(hively).bytes();
        const size_t instrumentsEnd = size_t(whole[4]) << 8 | whole[5];
        for (size_t n = 0; n < whole.size(); ++n) {
            std::vector<AhxInstrument> out;
            const std::string error = read(Bytes(whole.begin(), whole.begin() + long(n)), out);
            if (n >= instrumentsEnd)
                EXPECT_EQ(error, "") << n;
            else
                EXPECT_TRUE(allowed.count(error)) << n << ": " << error;
        }
    }
}

}  // namespace
}  // namespace vk77
