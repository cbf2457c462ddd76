#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "SongWalk.h"

namespace vk77 {
namespace {

struct Jump {
    int position;
    int row;
    Note note;
};

// A song of `length` positions, each its own pattern, with a note on every
// row's first track and the given jumps.
Module jumpSong(int length, const std::vector<Jump>& jumps) {
    Module song;
    song.songLength = length;
    song.numPatterns = length;
    song.samples[0].length = 64;
    song.samples[0].volume = 64;
    for (int p = 0; p < length; ++p) {
        song.orders[size_t(p)] = uint8_t(p);
        for (int r = 0; r < kRows; ++r) song.patterns[size_t(cellIndex(p, r, 0))] = Note{428, 1, 0, 0};
    }
    for (const Jump& j : jumps) song.patterns[size_t(cellIndex(j.position, j.row, 1))] = j.note;
    return song;
}

// The (position, row) of every row the walk plays, in order.
std::vector<std::pair<int, int>> rowsPlayed(const Module& song) {
    SongWalk walk(song, 48000, kPalClock);
    std::vector<std::pair<int, int>> rows;
    while (walk.step())
        if (walk.replayer().tick == 0) rows.emplace_back(walk.replayer().shownPos, walk.replayer().shownRow);
    return rows;
}

TEST(SongWalk, ASongEndsWhereItReturnsToAPositionItHasPlayed) {
    struct Case {
        std::string name;
        Module song;
        size_t rows;                  // rows played before the end
        std::pair<int, int> lastRow;  // position, row
    };
    const Case cases[] = {
        {"runs off its end", jumpSong(2, {}), 128, {1, 63}},
        {"Bxx to its own position on row 0", jumpSong(2, {{1, 0, Note{0, 0, 0xB, 0x01}}}), 65, {1, 0}},
        {"Bxx on the first row after a Dxx",
         jumpSong(3, {{0, 10, Note{0, 0, 0xD, 0x00}}, {1, 0, Note{0, 0, 0xB, 0x00}}}),
         12,
         {1, 0}},
        {"F00", jumpSong(2, {{0, 5, Note{0, 0, 0xF, 0x00}}}), 6, {0, 5}},
    };
    for (const Case& c : cases) {
        const auto rows = rowsPlayed(c.song);
        ASSERT_EQ(rows.size(), c.rows) << c.name;
        EXPECT_EQ(rows.back(), c.lastRow) << c.name;
    }
}

}  // namespace
}  // namespace vk77
