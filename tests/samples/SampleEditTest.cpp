// Sample edits: the word-aligned range, each action's bytes and loop, the
// 14-bit arithmetic of the scaling edits, the messages; and the peaks overview.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numeric>

#include "samples/SampleEdit.h"
#include "samples/SamplePeaks.h"

namespace vk77 {
namespace {

// A ramp of `length` bytes 1, 2, ... 100, 1, 2, ..., with a loop from loopStart
// to loopEnd (no loop when they are equal) and, for a 14-bit sample, a low plane.
SlotSample ramp(int32_t length, int32_t loopStart = 0, int32_t loopEnd = 0, bool fourteen = false) {
    // Every data byte is n % 100 + 1, so it lies in 1..100 and is never zero. A zero in an edited
    // sample therefore always marks a byte the edit wrote. Low bytes run from -20 to 29.
    SlotSample s;
    s.header.length = length;
    s.header.volume = 40;
    s.header.finetune = 3;
    s.header.name = "ramp";
    // The loop is set only when loopEnd exceeds loopStart. Equal values leave the header's own
    // loop fields untouched.
    if (loopEnd > loopStart) {
        s.header.loopStart = loopStart;
        s.header.loopLength = loopEnd - loopStart;
    }
    for (int32_t n = 0; n < length; ++n) {
        s.data.push_back(int8_t(n % 100 + 1));
        if (fourteen) s.low.push_back(int8_t(n % 50 - 20));
    }
    return s;
}

// Copies the half-open range [from, to) so that planes can be compared piece by piece.
std::vector<int8_t> slice(const std::vector<int8_t>& v, size_t from, size_t to) {
    return {v.begin() + long(from), v.begin() + long(to)};
}

// Cutting 10..20 takes ten bytes out ahead of the loop, so the loop 40..80 slides left by ten to
// 30..70. Its length of 40 is unchanged, and the name, volume and finetune pass through as they
// were.
TEST(SampleEdit, CutRemovesTheRangeAndPullsTheLoopAlong) {
    const SlotSample before = ramp(100, 40, 80);
    const SampleEdit edit = editSample(before, "cut", 10, 20);
    ASSERT_EQ(edit.message, "");
    EXPECT_TRUE(edit.changed);
    EXPECT_TRUE(edit.replacesData);
    const SlotSample& s = edit.sample;
    ASSERT_EQ(s.data.size(), 90u);
    EXPECT_EQ(s.header.length, 90);
    EXPECT_EQ(slice(s.data, 0, 10), slice(before.data, 0, 10));
    EXPECT_EQ(slice(s.data, 10, 90), slice(before.data, 20, 100));
    EXPECT_EQ(s.header.loopStart, 30);
    EXPECT_EQ(s.header.loopLength, 40);
    EXPECT_EQ(s.header.name, "ramp");
    EXPECT_EQ(s.header.volume, 40);
    EXPECT_EQ(s.header.finetune, 3);
    // ramp builds no low plane unless asked, and the cut must not create one.
    EXPECT_TRUE(s.low.empty());
}

TEST(SampleEdit, RangeCoversWholeWordsInEitherOrder) {
    struct Case {
        double from, to;
        size_t left;  // bytes left after a cut
    } cases[] = {
        {11, 21, 88},                                       // 10..21 taken as 10..22
        {21, 11, 88},                                       // either order
        {10.6, 19.4, 90},                                   // rounded to 11 and 19: 10..20
        {-50, 4, 96},                                       // clamped to 0
        {96, 1e9, 96},                                      // and to the length
        {std::numeric_limits<double>::quiet_NaN(), 4, 96},  // not a number counts as 0
    };
    // Each case cuts from a fresh 100-byte ramp, so left is 100 minus the word-aligned span. For
    // example, 96..1e9 clamps to 96..100 and removes 4 bytes, leaving 96.
    for (const Case& c : cases) {
        const SampleEdit edit = editSample(ramp(100), "cut", c.from, c.to);
        EXPECT_EQ(edit.sample.data.size(), c.left) << c.from << ".." << c.to;
    }
}

TEST(SampleEdit, Messages) {
    struct Case {
        SlotSample sample;
        const char* action;
        double from, to;
        const char* message;
    } cases[] = {
        {ramp(2), "reverse", 0, 2, "the slot is empty"},
        {ramp(0), "cut", 0, 0, "the slot is empty"},
        {ramp(100), "cut", 30, 30, "select at least two bytes"},
        {ramp(100), "cut", 100, 1e6, "select at least two bytes"},
        {ramp(100), "cut", 0, 100, "nothing would be left"},
        {ramp(100), "cut", 0, 99, "nothing would be left"},
        {ramp(100), "normalize", 0, 100, "unknown sample edit 'normalize'"},
        {ramp(100), "", 0, 100, "unknown sample edit ''"},
    };
    // A refusal carries a message and leaves changed false. A two-byte sample is reported as
    // empty, just like one of zero bytes. A cut over 0..99 rounds out to 0..100, which leaves
    // nothing. A cut over 100..1e6 clamps to 100..100, which selects no bytes.
    for (const Case& c : cases) {
        const SampleEdit edit = editSample(c.sample, c.action, c.from, c.to);
        EXPECT_EQ(edit.message, c.message) << c.action << " " << c.from << ".." << c.to;
        EXPECT_FALSE(edit.changed);
    }
}

TEST(SampleEdit, CropKeepsTheRangeOrNothingHappens) {
    const SlotSample before = ramp(100, 40, 80);
    // Cropping to the whole sample is no edit at all: there is no message and changed stays false.
    const SampleEdit whole = editSample(before, "crop", 0, 100);
    EXPECT_EQ(whole.message, "");
    EXPECT_FALSE(whole.changed);

    const SampleEdit edit = editSample(before, "crop", 30, 60);
    ASSERT_TRUE(edit.changed);
    EXPECT_TRUE(edit.replacesData);
    EXPECT_EQ(edit.sample.data, slice(before.data, 30, 60));
    // The loop 40..80 shifted by -30 gives 10..50. Limited to the 30 kept bytes it becomes 10..30,
    // a length of 20.
    EXPECT_EQ(edit.sample.header.loopStart, 10);  // 40..80 less 30, clamped to the 30 bytes
    EXPECT_EQ(edit.sample.header.loopLength, 20);
}

TEST(SampleEdit, LoopThatShrinksBelowTwoWordsBecomesTheSilentIdleLoop) {
    struct Case {
        const char* action;
        int32_t loopStart, loopEnd;
        double from, to;
    } cases[] = {
        {"cut", 40, 50, 42, 48},    // 4 bytes of loop left: 40..44
        {"crop", 40, 80, 0, 42},    // 2 bytes of loop left
        {"reverse", 0, 0, 10, 20},  // never looped
        {"fadeIn", 0, 2, 10, 20},   // the idle loop already
    };
    // Cutting 42..48 takes 6 bytes out of the 10-byte loop, so 4 remain and the loop stays where
    // it was. In the other cases the loop is left with fewer than two words: crop 0..42 keeps only
    // 40..42. An absent loop or the 0..2 loop itself also ends as loop 0, length 2, with its first
    // word zeroed in both planes.
    for (const Case& c : cases) {
        const SampleEdit edit = editSample(ramp(100, c.loopStart, c.loopEnd, true), c.action, c.from, c.to);
        ASSERT_TRUE(edit.changed) << c.action;
        const SlotSample& s = edit.sample;
        if (std::string(c.action) == "cut") {
            EXPECT_EQ(s.header.loopStart, 40);
            EXPECT_EQ(s.header.loopLength, 4);
            continue;
        }
        EXPECT_EQ(s.header.loopStart, 0) << c.action;
        EXPECT_EQ(s.header.loopLength, 2) << c.action;
        EXPECT_EQ(s.data[0], 0);
        EXPECT_EQ(s.data[1], 0);
        EXPECT_EQ(s.low[0], 0);
        EXPECT_EQ(s.low[1], 0);
        // data[2] keeps its nonzero ramp value, which shows that only the first word was cleared.
        EXPECT_NE(s.data[2], 0);
    }
}

TEST(SampleEdit, ReverseTurnsBothPlanesAndKeepsTheLoop) {
    const SlotSample before = ramp(100, 20, 60, true);
    const SampleEdit edit = editSample(before, "reverse", 10, 20);
    ASSERT_TRUE(edit.changed);
    // Reverse keeps the length and reports replacesData false, while cut and crop report true.
    // Both planes are mirrored within 10..20 and the loop is kept.
    EXPECT_FALSE(edit.replacesData);
    for (size_t i = 0; i < 10; ++i) {
        EXPECT_EQ(edit.sample.data[10 + i], before.data[19 - i]);
        EXPECT_EQ(edit.sample.low[10 + i], before.low[19 - i]);
    }
    EXPECT_EQ(slice(edit.sample.data, 20, 100), slice(before.data, 20, 100));
    EXPECT_EQ(edit.sample.header.loopStart, 20);
    EXPECT_EQ(edit.sample.header.loopLength, 40);
}

TEST(SampleEdit, ScalingWorksOnTheFourteenBitValue) {
    // Every position of the range is scaled through w = 64 x byte + low.
    const SlotSample before = ramp(200, 0, 200, true);
    struct Case {
        const char* action;
        // factor(i, c) gives the gain at position i of a c-byte range. The fades reach exactly 0
        // and 1 at the two ends.
        double (*factor)(int i, int c);
    } cases[] = {
        {"fadeIn", [](int i, int c) { return double(i) / (c - 1); }},
        {"fadeOut", [](int i, int c) { return double(c - 1 - i) / (c - 1); }},
        {"silence", [](int, int) { return 0.0; }},
    };
    for (const Case& c : cases) {
        const SampleEdit edit = editSample(before, c.action, 50, 150);
        ASSERT_TRUE(edit.changed) << c.action;
        for (int n = 0; n < 200; ++n) {
            const size_t k = size_t(n);
            int expectHigh = before.data[k], expectLow = before.low[k];
            // Only positions 50..149 may change. Everywhere else both planes must equal the input.
            if (n >= 50 && n < 150) {
                // Worked example, fadeIn at n = 100. The byte is 1 and the low value is -20, so w
                // = 44. The factor is 50/99, so y ≈ 0.002713. Then 128y ≈ 0.35, which rounds to a
                // high byte of 0, and 8192y ≈ 22.2, which rounds to 22, giving a low of 22.
                const double y = (64 * before.data[k] + before.low[k]) * c.factor(n - 50, 100) / 8192;
                expectHigh = int(std::clamp(std::floor(128 * y + 0.5), -128.0, 127.0));
                // The low plane is clamped to -32..63.
                expectLow = int(std::clamp(std::floor(8192 * y + 0.5) - 64 * expectHigh, -32.0, 63.0));
            }
            ASSERT_EQ(edit.sample.data[k], expectHigh) << c.action << " at " << n;
            ASSERT_EQ(edit.sample.low[k], expectLow) << c.action << " at " << n;
        }
    }
}

TEST(SampleEdit, EightBitSampleStaysWithoutALowPlane) {
    SlotSample before = ramp(100);
    before.low.assign(100, 0);  // an all-zero plane is no low part
    // Because the all-zero low plane counts as none, the faded result keeps an empty low plane.
    const SampleEdit edit = editSample(before, "fadeOut", 0, 100);
    ASSERT_TRUE(edit.changed);
    EXPECT_TRUE(edit.sample.low.empty());
    EXPECT_EQ(edit.sample.data[99], 0);  // the last byte of a fade-out over everything
    EXPECT_EQ(edit.sample.data[0], 0);   // no loop: the idle word
    EXPECT_EQ(edit.sample.data[1], 0);
    // Byte 50 is 51 and its fadeOut factor is 49/99, so 25.2 rounds to 25.
    EXPECT_EQ(edit.sample.data[50], int(std::floor(51 * 49.0 / 99 + 0.5)));
}

TEST(SampleEdit, SilenceOverEverythingLeavesAnAllZeroLowPlane) {
    // Silencing all of a 14-bit sample zeroes both planes, and hasLowPart reports false for each.
    const SampleEdit edit = editSample(ramp(100, 0, 0, true), "silence", 0, 100);
    ASSERT_TRUE(edit.changed);
    EXPECT_FALSE(hasLowPart(edit.sample.low));
    EXPECT_FALSE(hasLowPart(edit.sample.data));
}

TEST(SamplePeaks, BucketsSpreadTheRangeAndEachHoldsAByte) {
    std::vector<int8_t> ten(10);
    std::iota(ten.begin(), ten.end(), int8_t(-5));
    // Ten bytes -5..4 spread over 600 buckets give each byte 60 buckets, with min equal to max.
    // With to given as -1, the buckets still cover all ten bytes, as the checks below show.
    const SamplePeaks few = samplePeaks(ten.data(), 10, 600, 0, -1);
    ASSERT_EQ(few.pairs.size(), 1200u);
    for (int m = 0; m < 600; ++m) {
        ASSERT_EQ(few.pairs[size_t(2 * m)], ten[size_t(m / 60)]) << m;
        ASSERT_EQ(few.pairs[size_t(2 * m + 1)], ten[size_t(m / 60)]) << m;
    }

    // The values n * 7 % 251 - 125 stay within -125..125. They vary quickly, so each bucket's min
    // and max differ.
    std::vector<int8_t> wave(131070);
    for (size_t n = 0; n < wave.size(); ++n) wave[n] = int8_t(int(n * 7 % 251) - 125);
    const SamplePeaks many = samplePeaks(wave.data(), 131070, 5000, 1000, 2e6);
    EXPECT_EQ(many.from, 1000);
    EXPECT_EQ(many.to, 131070);
    // The 5000 requested buckets are capped at kMaxPeakBuckets, and to = 2e6 is clamped to the
    // length.
    ASSERT_EQ(many.pairs.size(), 2u * kMaxPeakBuckets);
    const int64_t span = 130070;
    for (int64_t m = 0; m < kMaxPeakBuckets; m += 97) {
        // Bucket m covers [from + span*m/K, from + span*(m+1)/K) in integer arithmetic. Every 97th
        // bucket is checked.
        const auto first = wave.begin() + 1000 + span * m / kMaxPeakBuckets;
        const auto last = wave.begin() + 1000 + span * (m + 1) / kMaxPeakBuckets;
        EXPECT_EQ(many.pairs[size_t(2 * m)], *std::min_element(first, last)) << m;
        EXPECT_EQ(many.pairs[size_t(2 * m + 1)], *std::max_element(first, last)) << m;
    }
}

TEST(SamplePeaks, RangesClampAndEmptyRangesGiveZeroPairs) {
    const std::vector<int8_t> data(100, 9);
    struct Case {
        double from, to;
        int32_t clampedFrom, clampedTo;
    } cases[] = {
        {20, 10, 10, 10},
        {-5, 50, 0, 50},
        {0, 101, 0, 100},
        {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), 0, 100},
    };
    // A reversed range 20..10 comes back as the empty 10..10. An empty range still yields four
    // pairs, with a first value of 0.
    for (const Case& c : cases) {
        const SamplePeaks p = samplePeaks(data.data(), 100, 4, c.from, c.to);
        EXPECT_EQ(p.from, c.clampedFrom);
        EXPECT_EQ(p.to, c.clampedTo);
        ASSERT_EQ(p.pairs.size(), 8u);
        EXPECT_EQ(p.pairs[0], p.from == p.to ? 0 : 9);
    }
    // Zero or negative bucket counts give no pairs.
    EXPECT_TRUE(samplePeaks(data.data(), 100, 0, 0, 100).pairs.empty());
    EXPECT_TRUE(samplePeaks(data.data(), 100, -3, 0, 100).pairs.empty());
}

}  // namespace
}  // namespace vk77
