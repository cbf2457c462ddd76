// Aligning slices to 9xx steps: the layout of segments and silence, the fade
// before each silence, the loop moved with the audio, the 14-bit plane, limits.
#include <gtest/gtest.h>

#include <cmath>

#include "samples/SliceAlign.h"
#include "samples/Slicing.h"

namespace vk77 {
namespace {

// Data bytes lie in 40..89 and are never zero, so a zero marks inserted silence or the end of a
// fade. Low bytes run from -30 to 29.
SlotSample wave(int32_t length, bool fourteen = false) {
    SlotSample s;
    s.header.length = length;
    s.header.name = "break";
    s.header.volume = 50;
    for (int32_t n = 0; n < length; ++n) {
        s.data.push_back(int8_t(40 + n % 50));
        if (fourteen) s.low.push_back(int8_t(n % 60 - 30));
    }
    return s;
}

// Marks are placed and then settled against the data with the given grid and zero-crossing
// settings.
SliceSet hits(std::initializer_list<int32_t> marks, const SlotSample& s, bool grid = true,
              bool zero = false) {
    SliceSet set;
    set.grid = grid;
    set.zero = zero;
    for (const int32_t m : marks) set.marks[size_t(set.markCount++)] = m;
    settleMarkers(set, s.data.data(), int32_t(s.data.size()));
    return set;
}

// The fade factor is (n - 1 - j) / n, so byte j = 31 of 32 becomes 0.
int8_t faded(int8_t byte, int j, int n = 32) {
    return int8_t(std::lround(byte * double(n - 1 - j) / n));
}

TEST(SliceAlign, SegmentsStartOnStepsWithSilenceBetween) {
    SlotSample s = wave(1000);
    s.header.loopStart = 350;
    s.header.loopLength = 450;  // 350..800
    // The segments 0..300, 300..700 and 700..1000 land at 0, 512 and 1024, on multiples of 256.
    // Between them sit 212 and then 112 zero bytes.
    const SliceAlign a = alignSlices(s, hits({0, 300, 700}, s));
    ASSERT_EQ(a.message, "");
    EXPECT_EQ(a.added, 324);  // 212 before the second segment, 112 before the third
    EXPECT_EQ(a.sample.header.length, 1324);
    ASSERT_EQ(a.sample.data.size(), 1324u);
    EXPECT_EQ(a.sample.header.name, "break");
    EXPECT_EQ(a.sample.header.volume, 50);

    const std::vector<std::array<int32_t, 3>> pieces = {{0, 0, 300}, {512, 300, 700}, {1024, 700, 1000}};
    for (const auto& [at, from, to] : pieces) {
        const int32_t n = to - from;
        // Every segment but the last is followed by silence, so only those segments fade their
        // final 32 bytes.
        const bool fadedTail = to != 1000;
        for (int32_t k = 0; k < n; ++k) {
            const int8_t original = s.data[size_t(from + k)];
            const int8_t expected = fadedTail && k >= n - 32 ? faded(original, k - (n - 32)) : original;
            ASSERT_EQ(a.sample.data[size_t(at + k)], expected) << "byte " << from + k;
        }
    }
    for (int32_t k = 300; k < 512; ++k) ASSERT_EQ(a.sample.data[size_t(k)], 0);
    for (int32_t k = 912; k < 1024; ++k) ASSERT_EQ(a.sample.data[size_t(k)], 0);
    EXPECT_EQ(a.sample.data[299], 0);  // the fade ends at zero
    EXPECT_TRUE(a.sample.low.empty());

    // The loop start 350 lies in the second segment and moves by 212. Its end, 800, lies in the
    // third segment and moves by 324 to 1124.
    EXPECT_EQ(a.sample.header.loopStart, 562);  // moved by the 212 bytes before its segment
    EXPECT_EQ(a.sample.header.loopLength, 1124 - 562);
    EXPECT_EQ(std::vector<int32_t>(a.slices.starts.begin(), a.slices.starts.begin() + 3),
              (std::vector<int32_t>{0, 512, 1024}));
    EXPECT_TRUE(isAligned(a.slices));
    EXPECT_TRUE(a.beyond.empty());
}

TEST(SliceAlign, LeadingBytesStayAndLoopEndAtTheSampleEndFollowsIt) {
    SlotSample s = wave(1000);
    s.header.loopStart = 100;
    s.header.loopLength = 900;
    // The grid is off: the start of the marker at 100 is 100 itself, and its cut point too.
    const SliceAlign a = alignSlices(s, hits({100, 600}, s, false));
    ASSERT_EQ(a.message, "");
    EXPECT_EQ(a.sample.data[0], s.data[0]);
    // The fade covers 68..99, so byte 67 is the last one left untouched.
    EXPECT_EQ(a.sample.data[67], s.data[67]);
    EXPECT_EQ(a.sample.data[99], 0);  // faded before the silence
    EXPECT_EQ(a.sample.data[256], s.data[100]);
    EXPECT_EQ(a.sample.data[768], s.data[600]);
    EXPECT_EQ(a.sample.header.length, 1168);
    EXPECT_EQ(a.sample.header.loopStart, 256);
    EXPECT_EQ(a.sample.header.loopLength, 1168 - 256);
    EXPECT_TRUE(a.slices.grid);
    EXPECT_EQ(a.slices.markCount, 2);
}

TEST(SliceAlign, HitsMoveToZeroCrossingsWhenSnappingIsOn) {
    SlotSample s = wave(1000);
    s.data[291] = 0;  // the crossing nearest to the hit at 300
    const SliceAlign a = alignSlices(s, hits({0, 300}, s, true, true));
    ASSERT_EQ(a.message, "");
    // The crossing at 291 becomes 290, so the second segment starts at s.data[290]. Byte 513 is
    // the zero at 291.
    EXPECT_EQ(a.sample.data[512], s.data[290]);  // 291 made even opens the second segment
    EXPECT_EQ(a.sample.data[513], 0);
    EXPECT_EQ(a.added, 512 - 290);
}

TEST(SliceAlign, FourteenBitTailIsFadedOnItsWholeValue) {
    const SlotSample s = wave(1000, true);
    const SliceAlign a = alignSlices(s, hits({0, 300}, s));
    ASSERT_EQ(a.sample.low.size(), a.sample.data.size());
    for (int j = 0; j < 32; ++j) {
        // The tail 268..299 fades on w = 64 × byte + low. The high byte is round(byte × factor),
        // and the low is round(w × factor) - 64 × high.
        const size_t k = size_t(268 + j);
        const double factor = double(31 - j) / 32;
        const long high = std::lround(s.data[k] * factor);
        EXPECT_EQ(a.sample.data[k], high);
        EXPECT_EQ(a.sample.low[k],
                  std::clamp(std::lround((s.data[k] * 64 + s.low[k]) * factor) - 64 * high, -128L, 127L));
    }
    // Bytes after the silence keep their low values unfaded.
    EXPECT_EQ(a.sample.low[512], s.low[300]);
}

TEST(SliceAlign, RefusalsAndStartsBeyondTheLastStep) {
    const SlotSample empty = wave(1000);
    EXPECT_EQ(alignSlices(empty, SliceSet{}).message, "no slices");

    // 64 hits just past every step of a full sample need about 255 bytes of silence each.
    SlotSample full = wave(131070);
    SliceSet set;
    set.grid = false;
    set.zero = false;
    for (int i = 0; i < 64; ++i) set.marks[size_t(set.markCount++)] = 2 + i * 2000;
    settleMarkers(set, full.data.data(), 131070);
    const SliceAlign refused = alignSlices(full, set);
    EXPECT_EQ(refused.message.rfind("no room to align: the sample would be ", 0), 0u) << refused.message;
    EXPECT_NE(refused.message.find(" bytes (131070 at most)"), std::string::npos);

    SlotSample long_ = wave(100000);
    const SliceAlign a = alignSlices(long_, hits({0, 65000, 65300, 70000}, long_, false));
    ASSERT_EQ(a.message, "");
    // Mark 65000 moves up to the next step, 65024 = 254 × 256, and mark 65300 lands at 65536. The
    // marks with index 2 and 3, starting at 65536 and later, are the ones listed as beyond.
    EXPECT_EQ(a.slices.starts[1], 65024);
    EXPECT_EQ(a.slices.starts[2], 65536);
    EXPECT_EQ(a.beyond, (std::vector<int>{2, 3}));
}

}  // namespace
}  // namespace vk77
