// Live recording through the built plug-in: vk77-host arms the cursor's
// record or edit flags, plays MIDI in while the host plays or stands still,
// and the saved song shows what was recorded.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>

#include "HostRun.h"
#include "formats/SongBlob.h"
#include "song/Module.h"

namespace vk77::test {
namespace {

constexpr int kTick = 960;       // samples at 125 BPM, LPB 4, 48 kHz
constexpr int kRow = 6 * kTick;  // at speed 6

Note note(int period, int sample = 0, int cmd = 0, int param = 0) {
    return Note{uint16_t(period), uint8_t(sample), uint8_t(cmd), uint8_t(param)};
}

// Slot 1 a short loop at volume 40; slot 2 an 8,000-byte loop cut into
// slices at 0, 200, 2,400 and 4,800.
Module recordSong() {
    Module song;
    song.name = "record";
    const auto sample = [&song](int slot, int length, int volume) {
        SampleHdr& h = song.samples[size_t(slot)];
        h.length = length;
        h.loopLength = length;
        h.volume = uint8_t(volume);
        for (int i = 0; i < length; ++i) song.chip[slotAddress(slot) + uint32_t(i)] = int8_t(i % 64 - 32);
    };
    sample(0, 256, 40);
    sample(1, 8000, 64);
    SliceSet& set = song.slices[1];
    set.markCount = set.startCount = 4;
    set.marks = set.starts = {0, 200, 2400, 4800};
    set.grid = false;
    set.zero = false;
    set.period = 428;
    return song;
}

std::string writeSong(const std::string& name, const Module& song) {
    const std::string path = tempPath(name);
    const std::vector<uint8_t> blob = songBlob(song);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(blob.data()), std::streamsize(blob.size()));
    return path;
}

// Note-ons at velocity 64, one line each: sample, channel (1..16), key.
std::string writeKeys(const std::string& name, const std::vector<std::array<int, 3>>& keys) {
    const std::string path = tempPath(name);
    std::ofstream out(path);
    for (const auto& [at, channel, key] : keys)
        out << at << ' ' << std::hex << (0x90 | (channel - 1)) << ' ' << key << " 40\n" << std::dec;
    return path;
}

// Runs the host with `options` and returns the song it saved; the files are
// the running test's own, as tests run side by side.
Module recorded(const Module& song, const std::string& keys, const std::string& options,
                double seconds = 1.0) {
    const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    const std::string in = writeSong("record-" + test + ".vk77", song),
                      out = tempPath("recorded-" + test + ".vk77");
    std::remove(out.c_str());
    const auto r = runHost("--render '" + tempPath("record-" + test + ".wav") + "' '" + bundlePath() +
                           "' --song '" + in + "' --midi-in '" + keys + "' --seconds " +
                           std::to_string(seconds) + " --song-out '" + out + "' " + options);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    std::ifstream file(out, std::ios::binary);
    const std::vector<uint8_t> blob((std::istreambuf_iterator<char>(file)), {});
    Module saved;
    EXPECT_EQ(readSongBlob(blob.data(), blob.size(), saved), "");
    return saved;
}

const Note& cell(const Module& song, int pattern, int row, int track) {
    return song.patterns[size_t(cellIndex(pattern, row, track))];
}

// Early in row 1; late in tick 2 of row 2 (ED3 on row 2); early in tick 3
// of row 4 (row 5, or ED3 on row 4); on tracks 1, 2 and 1. Velocity 64
// plays slot 1 at volume 20.
TEST(PluginRecord, NotesPlayedWhileTheHostPlaysAreRecordedOnTheirRowsOrTicks) {
    const std::string keys = writeKeys(
        "record-keys.txt",
        {{{kRow + 100, 1, 60}, {2 * kRow + 2 * kTick + 600, 2, 62}, {4 * kRow + 3 * kTick + 100, 1, 72}}});
    struct Case {
        const char* options;
        Note first, second;
        int lastRow;
        Note last;
    };
    for (const Case& c :
         {Case{"--record", note(428, 1), note(381, 1), 5, note(214, 1)},
          Case{"--record --rec-tick", note(428, 1), note(381, 1, 0xE, 0xD3), 4, note(214, 1, 0xE, 0xD3)},
          Case{"--record --rec-vel", note(428, 1, 0xC, 20), note(381, 1, 0xC, 20), 5,
               note(214, 1, 0xC, 20)}}) {
        SCOPED_TRACE(c.options);
        const Module song = recorded(recordSong(), keys, c.options);
        EXPECT_EQ(cell(song, 0, 1, 0), c.first);
        EXPECT_EQ(cell(song, 0, 2, 1), c.second);
        EXPECT_EQ(cell(song, 0, c.lastRow, 0), c.last);
        int notes = 0;
        for (const Note& n : song.patterns) notes += n.period != 0;
        EXPECT_EQ(notes, 3);
    }
}

TEST(PluginRecord, WithoutArmingNothingIsRecorded) {
    const std::string keys = writeKeys("record-none.txt", {{{kRow + 100, 1, 60}, {200, 1, 62}}});
    for (const char* options : {"", "--edit", "--record --host-stopped"}) {
        const Module song = recorded(recordSong(), keys, options);
        for (const Note& n : song.patterns) ASSERT_EQ(n, Note{}) << options;
    }
}

// While stopped with edit on, each note goes to the editor cursor, which
// moves down a row and onto the track of the note's channel.
TEST(PluginRecord, NotesPlayedWhileStoppedWithEditOnAreStepEntriesAtTheCursor) {
    const std::string keys =
        writeKeys("record-steps.txt", {{{100, 1, 60}, {1000, 1, 62}, {2000, 3, 64}, {3000, 1, 65}}});
    const Module song = recorded(recordSong(), keys, "--edit --host-stopped");
    EXPECT_EQ(cell(song, 0, 0, 0), note(428, 1));
    EXPECT_EQ(cell(song, 0, 1, 0), note(381, 1));
    EXPECT_EQ(cell(song, 0, 2, 2), note(339, 1));
    EXPECT_EQ(cell(song, 0, 3, 0), note(320, 1));
}

// At period 428 slice 0's 200 bytes last one tick, slice 1's 2,200 bytes
// thirteen (two rows and one tick), slice 2's 2,400 fourteen; slice 2
// starts with 909, which leaves it no exact tick. Every key is played early
// in tick 0, so its row and its tick are the same place.
TEST(PluginRecord, SliceKeysAreRecordedWithTheirStartsAndGates) {
    Module song = recordSong();
    song.sliceKeys = 1;
    const std::string keys = writeKeys(
        "record-slices.txt", {{{kRow + 100, 1, 48}, {8 * kRow + 100, 1, 49}, {16 * kRow + 100, 2, 50}}});
    for (const char* options : {"--record", "--record --rec-tick"}) {
        SCOPED_TRACE(options);
        const Module saved = recorded(song, keys, options, 20 * kRow / 48000.0);
        EXPECT_EQ(cell(saved, 0, 1, 0), note(428, 2, 0xE, 0xC1));
        EXPECT_EQ(cell(saved, 0, 8, 0), note(428, 2));
        EXPECT_EQ(cell(saved, 0, 10, 0), note(0, 0, 0xE, 0xC1));
        EXPECT_EQ(cell(saved, 0, 16, 1), note(428, 2, 9, 9));
        EXPECT_EQ(cell(saved, 0, 18, 1), note(0, 0, 0xE, 0xC2));
    }
}

// A slice starting 70,000 bytes in is beyond 9xx's reach: it is recorded
// from a slot of its own, the first free one (slot 3), on its exact tick.
TEST(PluginRecord, ASliceKeyBeyond9xxReachIsRecordedFromASlotOfItsOwn) {
    Module song = recordSong();
    SampleHdr& h = song.samples[1];
    h.length = h.loopLength = 80000;
    for (int i = 0; i < h.length; ++i) song.chip[slotAddress(1) + uint32_t(i)] = int8_t(i % 50);
    SliceSet& set = song.slices[1];
    set.markCount = set.startCount = 2;
    set.marks = set.starts = {0, 70000};
    song.sliceKeys = 1;
    const std::string keys = writeKeys("record-beyond.txt", {{{2 * kRow + 2 * kTick + 600, 1, 49}}});
    const Module saved = recorded(song, keys, "--record --rec-tick");
    EXPECT_EQ(cell(saved, 0, 2, 0), note(428, 3, 0xE, 0xD3));
    EXPECT_EQ(saved.samples[2].length, 10002);
    EXPECT_EQ(saved.chip[slotAddress(2) + 2], int8_t(70000 % 50));
    EXPECT_EQ(saved.slices[1].startCount, 2);
}

// At speed 1 a pattern lasts 64 ticks, 61,440 samples; a key on the pattern
// channel queues pattern 1 while pattern 0 plays.
TEST(PluginRecord, InPatternSyncThePatternsPlayedAreAppendedToTheOrderList) {
    Module song = recordSong();
    for (int p = 0; p < 2; ++p) song.patterns[size_t(cellIndex(p, 0, 3))] = note(0, 0, 0xF, 1);
    song.numPatterns = 2;
    const std::string keys = writeKeys("record-patterns.txt", {{{1000, 16, 61}}});
    const Module saved =
        recorded(song, keys, "--record --param Sync/Mode=PATTERN", (2 * 61440 + 2000) / 48000.0);
    ASSERT_EQ(saved.songLength, 4);
    EXPECT_EQ(saved.orders[1], 0);
    EXPECT_EQ(saved.orders[2], 1);
    EXPECT_EQ(saved.orders[3], 1);
}

}  // namespace
}  // namespace vk77::test
