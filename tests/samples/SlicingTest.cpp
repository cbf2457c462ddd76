// Slice starts from markers: the 9xx grid, the zero-crossing search and its
// window, clamping to the sample, and the sorted unique result; the marker edits.
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <limits>
#include <vector>

#include "samples/Slicing.h"

namespace vk77 {
namespace {

// Sets markers only; starts stay empty until derived, and the zero-crossing search is on by
// default.
SliceSet withMarks(std::initializer_list<int32_t> marks, bool grid, bool zero = true) {
    SliceSet set;
    set.grid = grid;
    set.zero = zero;
    for (const int32_t m : marks) set.marks[size_t(set.markCount++)] = m;
    return set;
}

// Takes the set by value and fails the test unless exactly one start comes out.
int32_t onlyStart(SliceSet set, const std::vector<int8_t>& data) {
    deriveStarts(set, data.data(), int32_t(data.size()));
    EXPECT_EQ(set.startCount, 1);
    return set.starts[0];
}

// Positive up to `at`, negative from the next byte on: one sign change.
std::vector<int8_t> stepAt(size_t length, size_t at, int8_t before, int8_t after) {
    // stepAt(2000, 990, 5, -3) holds 5 up to byte 990 and -3 from 991 on.
    std::vector<int8_t> data(length, after);
    std::fill(data.begin(), data.begin() + long(at) + 1, before);
    return data;
}

// With the grid on, starts snap down to multiples of 256: 300 and 500 both give 256 and merge, and
// 5000 clamps to 998 before snapping to 768.
TEST(DeriveStarts, GridSnapsDownAndMergesMarkersOnTheSameStep) {
    SliceSet set = withMarks({500, 300, 5000, 0}, true);
    const std::vector<int8_t> data(1000, 1);
    deriveStarts(set, data.data(), 1000);
    ASSERT_EQ(set.startCount, 3);
    EXPECT_EQ(set.starts[0], 0);
    EXPECT_EQ(set.starts[1], 256);
    EXPECT_EQ(set.starts[2], 768);  // 5000 clamps to 998 first
    EXPECT_EQ(set.starts[3], 0);
}

// Of the two bytes around a sign change, the one nearer zero is the start: 5 then -3 gives 991,
// and -3 then 5 gives 990.
TEST(DeriveStarts, SignChangeCountsAtItsQuieterByte) {
    EXPECT_EQ(onlyStart(withMarks({1000}, false), stepAt(2000, 990, 5, -3)), 991);
    EXPECT_EQ(onlyStart(withMarks({1000}, false), stepAt(2000, 990, -3, 5)), 990);
    // -128 is the louder byte, not the quieter.
    EXPECT_EQ(onlyStart(withMarks({1000}, false), stepAt(2000, 990, -128, 127)), 991);
}

// For a marker at 1000, a lone zero byte is found anywhere from 936 to 1016; at 935 or 1017 the
// start stays on the marker.
TEST(DeriveStarts, SearchWindowRunsFrom64BeforeTo16After) {
    struct Case {
        int32_t zeroAt;
        int32_t start;
    } cases[] = {{1016, 1016}, {1017, 1000}, {936, 936}, {935, 1000}};
    for (const Case& c : cases) {
        std::vector<int8_t> data(2000, 7);
        data[size_t(c.zeroAt)] = 0;
        EXPECT_EQ(onlyStart(withMarks({1000}, false), data), c.start) << "zero byte at " << c.zeroAt;
    }
}

TEST(DeriveStarts, QuieterByteJustBelowTheWindowDoesNotCount) {
    // The change is seen at 936, but its quieter byte 935 lies 65 before the marker.
    EXPECT_EQ(onlyStart(withMarks({1000}, false), stepAt(2000, 935, -1, 100)), 1000);
}

// Zeros at 990 and 1010 are both 10 away, so the lower wins; one at 1004, 4 away, beats both.
TEST(DeriveStarts, NearestCrossingWinsAndTiesGoLower) {
    std::vector<int8_t> data(2000, 7);
    data[990] = data[1010] = 0;
    EXPECT_EQ(onlyStart(withMarks({1000}, false), data), 990);
    data[1004] = 0;
    EXPECT_EQ(onlyStart(withMarks({1000}, false), data), 1004);
}

// The marker stands when no crossing is near, when zero is off, or when the data pointer is null.
TEST(DeriveStarts, MarkersStayPutWithoutAZeroSearch) {
    const std::vector<int8_t> data(2000, 7);
    EXPECT_EQ(onlyStart(withMarks({1000}, false), data), 1000);  // no crossing nearby
    EXPECT_EQ(onlyStart(withMarks({1000}, false, false), stepAt(2000, 995, 5, -5)), 1000);
    SliceSet set = withMarks({1000}, false);
    deriveStarts(set, nullptr, 2000);
    EXPECT_EQ(set.starts[0], 1000);
}

// The last allowed start is length - 2, so with 100 bytes a crossing at 99 or a marker at 500
// gives 98, a negative marker gives 0, and a 2-byte sample can only start at 0.
TEST(DeriveStarts, StartsStayInsideTheSample) {
    std::vector<int8_t> data(100, 7);
    data[99] = 0;  // a crossing on the very last byte
    EXPECT_EQ(onlyStart(withMarks({90}, false), data), 98);
    EXPECT_EQ(onlyStart(withMarks({-50}, false), data), 0);
    EXPECT_EQ(onlyStart(withMarks({500}, false, false), data), 98);
    EXPECT_EQ(onlyStart(withMarks({5}, false), std::vector<int8_t>(2, 0)), 0);
}

// Duplicates merge and starts are sorted; the -1 fill shows that every entry past startCount is
// set to 0.
TEST(DeriveStarts, ResultIsSortedUniqueAndZeroFilled) {
    SliceSet set = withMarks({900, 100, 500, 100, 501}, false, false);
    set.starts.fill(-1);
    const std::vector<int8_t> data(1000, 7);
    deriveStarts(set, data.data(), 1000);
    ASSERT_EQ(set.startCount, 4);
    EXPECT_EQ(std::vector<int32_t>(set.starts.begin(), set.starts.begin() + 4),
              (std::vector<int32_t>{100, 500, 501, 900}));
    EXPECT_TRUE(std::all_of(set.starts.begin() + 4, set.starts.end(), [](int32_t s) { return s == 0; }));
    EXPECT_EQ(set.markCount, 5);  // the markers themselves are left as they are
}

std::vector<int32_t> marks(const SliceSet& set) {
    return {set.marks.begin(), set.marks.begin() + set.markCount};
}

std::vector<int32_t> starts(const SliceSet& set) {
    return {set.starts.begin(), set.starts.begin() + set.startCount};
}

// 1000 bytes in 8 slices gives a marker every 125. Counts are held to 1..64 and 2.6 gives 3; the
// failure on a 3-byte sample keeps the previous 64 markers.
TEST(SliceMarkers, EqualSpacing) {
    SliceSet set;
    ASSERT_EQ(equalMarkers(set, 1000, 8), "");
    EXPECT_EQ(marks(set), (std::vector<int32_t>{0, 125, 250, 375, 500, 625, 750, 875}));
    struct Case {
        double count;
        int16_t markCount;
    } cases[] = {{0, 1}, {-4, 1}, {2.6, 3}, {500, 64}};
    for (const Case& c : cases) {
        ASSERT_EQ(equalMarkers(set, 1000, c.count), "");
        EXPECT_EQ(set.markCount, c.markCount) << c.count;
    }
    EXPECT_EQ(equalMarkers(set, 3, 8), "sample too short to slice");
    EXPECT_EQ(set.markCount, 64);
}

// Positions must lie in 0..length-2, so 999 fails for 1000 bytes while 998.4 and -0.4 are taken as
// 998 and 0. Markers are appended unsorted, and a full set still reports an out-of-range position
// before the count.
TEST(SliceMarkers, AddChecksThePositionThenTheCount) {
    SliceSet set;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const double at : {-1.0, 999.0, 1e12, nan})
        EXPECT_EQ(addMarker(set, 1000, at), "marker outside the sample") << at;
    EXPECT_EQ(addMarker(set, 1000, 998.4), "");
    EXPECT_EQ(addMarker(set, 1000, -0.4), "");
    EXPECT_EQ(marks(set), (std::vector<int32_t>{998, 0}));
    ASSERT_EQ(equalMarkers(set, 1000, 64), "");
    EXPECT_EQ(addMarker(set, 1000, 5), "64 slices at most");
    EXPECT_EQ(addMarker(set, 1000, 5000), "marker outside the sample");
}

// Settling sorts, drops duplicates, zeroes the array past markCount and derives starts even with
// null data: on the grid, 100, 300 and 700 give 0, 256 and 512.
TEST(SliceMarkers, SettlingSortsDropsDuplicatesAndDerives) {
    SliceSet set = withMarks({700, 100, 700, 300}, true);
    set.marks[10] = 55;  // past markCount: not a marker
    settleMarkers(set, nullptr, 1000);
    EXPECT_EQ(marks(set), (std::vector<int32_t>{100, 300, 700}));
    EXPECT_EQ(set.marks[10], 0);
    EXPECT_EQ(starts(set), (std::vector<int32_t>{0, 256, 512}));
}

// Slice 1 starts at 256 and owns both 300 and 500, so delete, nudge and move change both. Nudges
// clamp to 0..1998; a move does not sort, and a move to 1999 fails without changing any marker.
TEST(SliceMarkers, DeleteNudgeAndMoveTakeEveryMarkerOfTheSlice) {
    const std::vector<int8_t> data(2000, 7);
    const auto settled = [&](std::initializer_list<int32_t> m) {
        SliceSet set = withMarks(m, true);
        settleMarkers(set, data.data(), 2000);
        return set;
    };
    SliceSet set = settled({100, 300, 500, 900});  // starts 0, 256, 768
    ASSERT_EQ(deleteSlice(set, data.data(), 2000, 1), "");
    EXPECT_EQ(marks(set), (std::vector<int32_t>{100, 900}));

    set = settled({100, 300, 500, 900});
    ASSERT_EQ(nudgeSlice(set, data.data(), 2000, 1, 40), "");
    EXPECT_EQ(marks(set), (std::vector<int32_t>{100, 340, 540, 900}));
    ASSERT_EQ(nudgeSlice(set, data.data(), 2000, 2, 5000), "");
    EXPECT_EQ(set.marks[3], 1998);
    ASSERT_EQ(nudgeSlice(set, data.data(), 2000, 0, -5000), "");
    EXPECT_EQ(set.marks[0], 0);

    set = settled({100, 300, 500, 900});
    ASSERT_EQ(moveSlice(set, data.data(), 2000, 1, 1200), "");
    EXPECT_EQ(marks(set), (std::vector<int32_t>{100, 1200, 1200, 900}));
    EXPECT_EQ(moveSlice(set, data.data(), 2000, 1, 1999), "marker outside the sample");
    EXPECT_EQ(marks(set), (std::vector<int32_t>{100, 1200, 1200, 900}));
}

// Only slices 0 and 1 exist; 2, fractions and NaN are all refused, and nothing changes.
TEST(SliceMarkers, BadSliceIndices) {
    const std::vector<int8_t> data(2000, 7);
    SliceSet set = withMarks({100, 900}, true);
    settleMarkers(set, data.data(), 2000);
    const SliceSet before = set;
    for (const double index : {-1.0, 2.0, 2.5, std::numeric_limits<double>::quiet_NaN()}) {
        EXPECT_EQ(deleteSlice(set, data.data(), 2000, index), "no such slice") << index;
        EXPECT_EQ(nudgeSlice(set, data.data(), 2000, index, 8), "no such slice") << index;
        EXPECT_EQ(moveSlice(set, data.data(), 2000, index, 8), "no such slice") << index;
    }
    EXPECT_EQ(marks(set), marks(before));
}

// Lengths below 64 are refused, leaving the markers. Only the first 64 onsets are taken,
// unclamped: 6300 stays with a length of 64.
TEST(SliceMarkers, OnsetsBecomeTheMarkers) {
    SliceSet set = withMarks({5, 6, 7}, true);
    EXPECT_EQ(onsetMarkers(set, 63, {0, 10}), "sample too short to slice");
    EXPECT_EQ(set.markCount, 3);
    std::vector<int32_t> many(70);
    for (size_t i = 0; i < many.size(); ++i) many[i] = int32_t(i * 100);
    ASSERT_EQ(onsetMarkers(set, 64, many), "");
    EXPECT_EQ(set.markCount, 64);
    EXPECT_EQ(set.marks[63], 6300);
}

// Aligned needs the grid flag, at least one marker, and every marker on a multiple of 256.
TEST(SliceMarkers, AlignedNeedsTheGridAndMarkersOnIt) {
    EXPECT_TRUE(isAligned(withMarks({0, 256, 1024}, true)));
    EXPECT_FALSE(isAligned(withMarks({0, 256, 1024}, false)));
    EXPECT_FALSE(isAligned(withMarks({0, 300}, true)));
    EXPECT_FALSE(isAligned(withMarks({}, true)));
}

}  // namespace
}  // namespace vk77
