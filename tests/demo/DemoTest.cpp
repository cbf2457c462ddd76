// vk77-demo writes the same MOD on every run, a song that loads, lasts about
// half a minute to a minute, uses the common effects and stays inside the period table.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "formats/ModReader.h"
#include "song/PeriodTables.h"

namespace vk77 {
namespace {

std::vector<uint8_t> runDemo(const std::string& name) {
    const auto path =
        std::filesystem::temp_directory_path() / (name + "-" + std::to_string(getpid()) + ".mod");
    const std::string command = std::string(VK77_DEMO_BINARY) + " '" + path.string() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream file(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::filesystem::remove(path);
    return bytes;
}

struct DemoTest : testing::Test {
    static void SetUpTestSuite() {
        image = runDemo("vk77-demo-a");
        ASSERT_EQ(loadMod(image.data(), image.size(), song), "");
    }
    static std::vector<uint8_t> image;
    static Module song;
};

std::vector<uint8_t> DemoTest::image;
Module DemoTest::song;

// Each played row, in playing order, following Dxx breaks, with the speed in force.
template <typename Visit>
void playRows(const Module& song, Visit visit) {
    int speed = 6;
    for (int pos = 0; pos < song.songLength; ++pos) {
        const int pattern = song.orders[size_t(pos)];
        for (int row = 0; row < kRows; ++row) {
            bool breaks = false;
            for (int t = 0; t < kTracks; ++t) {
                const Note& n = song.patterns[size_t(cellIndex(pattern, row, t))];
                if (n.cmd == 0xF && n.param > 0 && n.param < 32) speed = n.param;
                breaks = breaks || n.cmd == 0xD;
            }
            visit(pattern, row, speed);
            if (breaks) break;
        }
    }
}

TEST_F(DemoTest, SameBytesOnEveryRun) {
    EXPECT_EQ(runDemo("vk77-demo-b"), image);
}

TEST_F(DemoTest, LoadsAsASixPatternSongWithItsSamples) {
    EXPECT_EQ(song.name, "velkor77 demo");
    EXPECT_EQ(song.numPatterns, 6);
    EXPECT_EQ(song.songLength, 7);
    for (int s = 0; s < 6; ++s) EXPECT_GT(song.samples[size_t(s)].length, 0) << "slot " << s + 1;
    for (int s = 3; s < 6; ++s) EXPECT_GT(song.samples[size_t(s)].loopLength, 2) << "slot " << s + 1;
}

TEST_F(DemoTest, LastsHalfAMinuteToAMinute) {
    double seconds = 0.0;
    playRows(song, [&](int, int, int speed) { seconds += speed * 0.02; });  // 125 BPM: 20 ms a tick
    EXPECT_GE(seconds, 30.0);
    EXPECT_LE(seconds, 60.0);
}

TEST_F(DemoTest, UsesTheCommonEffects) {
    std::set<int> used;  // the command, or 0xE0 + x for Exy
    for (int p = 0; p < song.numPatterns; ++p)
        for (int c = 0; c < kCellsPerPattern; ++c) {
            const Note& n = song.patterns[size_t(p * kCellsPerPattern + c)];
            if (n.cmd != 0 || n.param != 0) used.insert(n.cmd == 0xE ? 0xE0 + (n.param >> 4) : n.cmd);
        }
    for (const int effect : {0x0, 0x1, 0x2, 0x3, 0x4, 0x9, 0xA, 0xC, 0xD, 0xE9, 0xF})
        EXPECT_TRUE(used.count(effect)) << std::hex << "effect " << effect;
}

// An arpeggio above B-3 would read past the period table and play noise.
TEST_F(DemoTest, ArpeggiosStayInsideThePeriodTable) {
    std::array<int, kTracks> lastNote{};
    playRows(song, [&](int pattern, int row, int) {
        for (int t = 0; t < kTracks; ++t) {
            const Note& n = song.patterns[size_t(cellIndex(pattern, row, t))];
            if (n.period != 0) lastNote[size_t(t)] = nearestNoteIndex(n.period);
            const int reach = n.cmd == 0 ? std::max(n.param >> 4, n.param & 15) : 0;
            EXPECT_LE(lastNote[size_t(t)] + reach, kNoteCount - 1)
                << "pattern " << pattern << " row " << row << " track " << t;
        }
    });
}

}  // namespace
}  // namespace vk77
