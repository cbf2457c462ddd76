// Slices into pattern rows and into slots: the row count, the layout, the
// 9xx cells, the slice sample and its name, and the choice of slots.
#include <gtest/gtest.h>

#include <limits>
#include <optional>

#include "samples/SliceSample.h"
#include "samples/SliceWrite.h"
#include "samples/Slicing.h"

namespace vk77 {
namespace {

SliceSet startsAt(std::initializer_list<int32_t> starts) {
    SliceSet set;
    for (const int32_t s : starts) {
        set.marks[size_t(set.markCount++)] = s;
        set.starts[size_t(set.startCount++)] = s;
    }
    return set;
}

TEST(SliceWrite, RowsFromTheGivenCountOrTheSamplesDuration) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        std::optional<double> rows;
        double bpm, lpb;
        int32_t length;
        int expected;
    } cases[] = {
        {20.4, 125, 4, 1000, 20},  {0.0, 125, 4, 1000, 1},  {100.0, 125, 4, 1000, 64},
        {nan, 125, 4, 1000, 1},    {{}, 125, 4, 31822, 16},  // 1.92 s at 214 is four beats
        {{}, 125, 4, 100, 4},                                // at least one beat
        {{}, 125, 4, 131070, 64},                            // 7.9 s: 16 beats
        {{}, 60, 4, 131070, 32},   {{}, 5, 4, 31822, 4},     // bpm clamped to 20
        {{}, 125, 0, 31822, 4},                              // lpb clamped to 1: four beats of one row
        {{}, nan, nan, 31822, 16},                           // not numbers: the defaults
    };
    for (const Case& c : cases)
        EXPECT_EQ(sliceWriteRows(c.rows, c.bpm, c.lpb, 214, c.length), c.expected)
            << (c.rows ? *c.rows : -1) << " " << c.bpm << " " << c.lpb << " " << c.length;
}

TEST(SliceWrite, LayoutPlacesSlicesInTimeAndReportsWhatDoesNotFit) {
    // 8 rows over 1000 bytes: a row per 125 bytes.
    const SliceSet set = startsAt({0, 120, 130, 500, 960});
    const auto placeAll = [](const SliceCell&) { return true; };
    const SliceLayout layout = layoutSlices(set, 1000, 8, 10, placeAll);
    ASSERT_EQ(layout.cells.size(), 3u);
    EXPECT_EQ(layout.cells[0].row, 10);
    EXPECT_EQ(layout.cells[1].row, 11);
    EXPECT_EQ(layout.cells[1].slice, 1);
    EXPECT_EQ(layout.cells[2].row, 14);
    EXPECT_EQ(layout.cells[2].start, 500);
    EXPECT_EQ(layout.dropped, (std::vector<int>{2, 4}));  // 130 shares row 11; 960 rounds to row 8 of 8
    EXPECT_TRUE(layout.beyond.empty());

    const SliceLayout low = layoutSlices(set, 1000, 8, 60, placeAll);
    EXPECT_EQ(low.beyond, (std::vector<int>{3}));  // row 64
    EXPECT_EQ(low.dropped, (std::vector<int>{2, 4}));

    // A slice that could not be written leaves its row to the next one there.
    std::vector<int> offered;
    const SliceLayout open = layoutSlices(set, 1000, 8, 10, [&](const SliceCell& c) {
        offered.push_back(c.slice);
        return c.slice != 1;
    });
    EXPECT_EQ(offered, (std::vector<int>{0, 1, 2, 3}));
    ASSERT_EQ(open.cells.size(), 3u);
    EXPECT_EQ(open.cells[1].slice, 2);
    EXPECT_EQ(open.cells[1].row, 11);
    EXPECT_EQ(open.dropped, (std::vector<int>{4}));
}

TEST(SliceWrite, OffsetCells) {
    struct Case {
        int32_t start;
        uint8_t cmd, param;
    } cases[] = {{0, 0, 0}, {255, 0, 0}, {256, 9, 1}, {300, 9, 1}, {0xFF00, 9, 0xFF}};
    for (const Case& c : cases) {
        const Note note = offsetCell(254, 7, c.start);
        EXPECT_EQ(note.period, 254);
        EXPECT_EQ(note.sample, 7);
        EXPECT_EQ(note.cmd, c.cmd) << c.start;
        EXPECT_EQ(note.param, c.param) << c.start;
    }
}

SlotSample sliced(const std::string& name, int32_t length, bool fourteen) {
    SlotSample s;
    s.header = {name, length, 10, 20, 5, 33};
    for (int32_t n = 0; n < length; ++n) {
        s.data.push_back(int8_t(1 + n % 100));
        if (fourteen) s.low.push_back(n < 500 ? 0 : int8_t(1 + n % 7));
    }
    return s;
}

TEST(SliceSample, BytesFollowTwoSilentOnesAndTheNameCarriesTheNumber) {
    const SlotSample slot = sliced("amen break", 1000, true);
    const SliceSet set = startsAt({0, 301, 700});
    const SlotSample first = sliceSample(slot, set, 0);
    EXPECT_EQ(first.header.name, "amen break.01");
    ASSERT_EQ(first.data.size(), 304u);  // 2 + 301 + 1 to make it even
    EXPECT_EQ(first.data[0], 0);
    EXPECT_EQ(first.data[1], 0);
    EXPECT_EQ(std::vector<int8_t>(first.data.begin() + 2, first.data.end() - 1),
              std::vector<int8_t>(slot.data.begin(), slot.data.begin() + 301));
    EXPECT_EQ(first.data[303], 0);
    EXPECT_TRUE(first.low.empty());  // the low plane of bytes 0..300 is all zero
    EXPECT_EQ(first.header.length, 304);
    EXPECT_EQ(first.header.finetune, 5);
    EXPECT_EQ(first.header.volume, 33);
    EXPECT_EQ(first.header.loopStart, 0);
    EXPECT_EQ(first.header.loopLength, 2);

    const SlotSample middle = sliceSample(slot, set, 1);
    ASSERT_EQ(middle.data.size(), 402u);  // 2 + 399 + 1 to make it even
    EXPECT_EQ(middle.data[2], slot.data[301]);
    EXPECT_EQ(middle.data[401], 0);
    ASSERT_EQ(middle.low.size(), 402u);
    EXPECT_EQ(middle.low[2 + 199], slot.low[500]);

    EXPECT_EQ(sliceSample(slot, set, 2).data.size(), 302u);  // the last runs to the end

    struct Name {
        const char* slot;
        int index;
        const char* slice;
    } names[] = {{"", 0, "slice.01"},
                 {"   ", 9, "slice.0A"},
                 {"a very long sample name", 63, "a very long sample.40"},
                 {"drums          x", 1, "drums          x.02"},
                 {"kit loop              ", 2, "kit loop.03"}};
    for (const Name& n : names)
        EXPECT_EQ(sliceSample(sliced(n.slot, 1000, false), startsAt({0}), n.index).header.name, n.slice);
}

TEST(SliceSample, WholeSlotSliceIsCutToTheLongestSample) {
    const SlotSample slot = sliced("x", kMaxSampleLength, false);
    EXPECT_EQ(sliceSample(slot, startsAt({0}), 0).data.size(), size_t(kMaxSampleLength));
}

TEST(SliceSample, SlotsThatHoldItOrCanTakeIt) {
    Module song;
    const SlotSample slot = sliced("loop", 1000, false);
    const SlotSample piece = sliceSample(slot, startsAt({0, 500}), 1);
    // Slot 4 holds the same bytes; slot 6 the same bytes with a low plane.
    for (const int s : {4, 6}) {
        song.samples[size_t(s)].length = int32_t(piece.data.size());
        std::copy(piece.data.begin(), piece.data.end(), song.chip.begin() + slotAddress(s));
    }
    song.chipLo[slotAddress(4) + 9] = 1;
    EXPECT_EQ(slotHolding(song, 0, piece), 6);
    EXPECT_EQ(slotHolding(song, 6, piece), -1);

    song.samples[0].length = 1000;
    song.synths[1].active = true;  // a synth slot is not free, whatever its sample length
    EXPECT_EQ(freeSlots(song, 2).front(), 3);
    EXPECT_EQ(freeSlots(song, 2).size(), 31u - 5);

    song.slices[0] = startsAt({0, 100, 200});
    std::vector<int> slots;
    EXPECT_EQ(slotsForSlices(song, 0, slots), "");
    EXPECT_EQ(slots, (std::vector<int>{2, 3, 5}));
    for (int s = 5; s < 31; ++s) song.samples[size_t(s)].length += 2;
    EXPECT_EQ(slotsForSlices(song, 0, slots), "needs 3 free sample slots (2 free)");
    EXPECT_TRUE(slots.empty());
    song.slices[0] = startsAt({0});
    EXPECT_EQ(slotsForSlices(song, 0, slots), "needs at least two slices");
}

}  // namespace
}  // namespace vk77
