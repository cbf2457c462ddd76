#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <vector>

#include "song/PeriodTables.h"
#include "synth/AhxWaves.h"

namespace vk77 {
namespace {

using namespace ahx;

std::vector<int> bytesAt(const int8_t* p, int n) {
    return std::vector<int>(p, p + n);
}

// Byte offset of wave k (table order) within a set.
int waveOffset(int k) {
    int at = 0;
    for (int i = 0; i < k; ++i) at += lentab[size_t(i)] + 1;
    return at;
}

double mean(const int8_t* p, int n) {
    double sum = 0;
    for (int i = 0; i < n; ++i) sum += p[i];
    return sum / n;
}

double energy(const int8_t* p, int n) {
    double sum = 0;
    for (int i = 0; i < n; ++i) sum += double(p[i]) * p[i];
    return sum / n;
}

TEST(Waves, Tables) {
    EXPECT_EQ(period_tab[0], 0);
    EXPECT_EQ(period_tab[1], 3424);
    EXPECT_EQ(period_tab[24], 906);
    EXPECT_EQ(period_tab[25], 856);  // ProTracker C-1
    EXPECT_EQ(period_tab[60], 113);
    EXPECT_EQ(vib_tab[16], 255);
    EXPECT_EQ(vib_tab[48], -255);
    EXPECT_EQ(vib_tab[33], -24);
    EXPECT_EQ(lentab[5], 127);
    EXPECT_EQ(lentab[6], 3);
    EXPECT_EQ(lentab[44], 1919);
    EXPECT_EQ(waveOffset(6), kSawtooths);
    EXPECT_EQ(waveOffset(12), kSquares);
    EXPECT_EQ(waveOffset(44), kNoise);
    EXPECT_EQ(waveOffset(45), kSetBytes);
}

TEST(Waves, UnfilteredTrianglesAndSawtooths) {
    const int8_t* plain = waves().set(kUnfilteredSet);
    EXPECT_EQ(bytesAt(plain, 4), (std::vector<int>{0, 127, 0, -128}));
    EXPECT_EQ(bytesAt(plain + 4, 8), (std::vector<int>{0, 64, 127, 64, 0, -64, -128, -64}));
    EXPECT_EQ(bytesAt(plain + 12, 16),
              (std::vector<int>{0, 32, 64, 96, 127, 96, 64, 32, 0, -32, -64, -96, -128, -96, -64, -32}));
    EXPECT_EQ(bytesAt(plain + kSawtooths, 4), (std::vector<int>{-128, -43, 42, 127}));
    EXPECT_EQ(bytesAt(plain + kSawtooths + 4, 8), (std::vector<int>{-128, -92, -56, -20, 16, 52, 88, 124}));
    // The long ones follow the same rules: quarter points and a fixed step.
    for (int n = 3; n < 6; ++n) {
        const int length = 4 << n, q = length / 4, step = 128 / q;
        const int8_t* tri = plain + (length - 4);
        SCOPED_TRACE(length);
        EXPECT_EQ(tri[q], 127);
        EXPECT_EQ(tri[2 * q], 0);
        EXPECT_EQ(tri[3 * q], -128);
        EXPECT_EQ(tri[q - 1], (q - 1) * step);
        EXPECT_EQ(tri[length - 1], -step);
        const int8_t* saw = plain + kSawtooths + (length - 4);
        for (int k = 1; k < length; ++k) ASSERT_EQ(saw[k] - saw[k - 1], 255 / (length - 1)) << k;
        EXPECT_EQ(saw[0], -128);
    }
}

TEST(Waves, UnfilteredSquares) {
    const int8_t* squares = waves().set(kUnfilteredSet) + kSquares;
    for (int w = 1; w <= 32; ++w) {
        const int8_t* sq = squares + (w - 1) * 128;
        SCOPED_TRACE(w);
        for (int i = 0; i < 128; ++i) ASSERT_EQ(sq[i], i < (64 - w) * 2 ? -128 : 127) << i;
    }
}

TEST(Waves, UnfilteredNoise) {
    const int8_t* noise = waves().set(kUnfilteredSet) + kNoise;
    // The generator written out from its description.
    uint32_t s = 0x41595321;
    for (int i = 0; i < kNoiseBytes; ++i) {
        const int expected = (s & 0x100) ? ((s & 0x8000) ? -128 : 127) : int8_t(s & 0xFF);
        ASSERT_EQ(noise[i], expected) << i;
        s = ((s >> 5) | (s << 27)) ^ 0x9A;
        uint32_t b = (s << 2) | (s >> 30);
        b ^= (s + b) & 0xFFFF;
        s = (b >> 3) | (b << 29);
    }
}

// The filter as described, run independently of the table builder.
struct Filter {
    int32_t band = 0, low = 0;
    static int32_t limit(int64_t v) {
        return v > 0x7FFFFF ? 0x7F0000 : v < -0x800000 ? -0x800000 : int32_t(v);
    }
    int32_t run(int x, int a) {
        const int32_t h = limit(int64_t(x) * 65536 - band - low);
        band = limit(int64_t(band) + a * (h >> 8));
        low = limit(int64_t(low) + a * (band >> 8));
        return h;
    }
};

TEST(Waves, FilteredSetsAreTheFourthPassFromTheStoredIntegrators) {
    const Waves& w = waves();
    const int8_t* plain = w.set(kUnfilteredSet);
    const auto& t = filterThing();
    for (int j = 0; j < kFilterLevels; ++j) {
        const int a = 25 + 9 * j;
        for (int k = 0; k < kWaves; ++k) {
            const int at = waveOffset(k), length = lentab[size_t(k)] + 1;
            Filter f;
            for (int pass = 0; pass < 3; ++pass)
                for (int i = 0; i < length; ++i) f.run(plain[at + i], a);
            ASSERT_EQ(t[size_t(j * kWaves + k)], f.band >> 8) << "level " << j << " wave " << k;
            ASSERT_EQ(t[size_t(kFilterLevels * kWaves + j * kWaves + k)], f.low >> 8) << j << " " << k;
            f.band &= ~0xFF;
            f.low &= ~0xFF;
            for (int i = 0; i < length; ++i) {
                const int32_t h = f.run(plain[at + i], a);
                ASSERT_EQ(w.set(j + 1)[at + i], f.low >> 16) << j << " " << k << " " << i;
                ASSERT_EQ(w.set(33 + j)[at + i], h >> 16) << j << " " << k << " " << i;
            }
        }
    }
}

TEST(Waves, LowPassSetsDarkenAndHighPassSetsLoseTheirDc) {
    const Waves& w = waves();
    // Noise has energy everywhere: each lower low-pass setting takes some away.
    for (int p = 2; p <= 31; ++p)
        EXPECT_LT(energy(w.set(p - 1) + kNoise, kNoiseBytes), energy(w.set(p) + kNoise, kNoiseBytes)) << p;
    // Waves long enough for three passes to settle the filter keep no DC above
    // a byte's rounding, however lopsided (the narrow squares are mostly -128).
    for (int k = 0; k < kWaves; ++k) {
        const int length = lentab[size_t(k)] + 1;
        if (length < 64) continue;
        for (int p = 33; p <= 63; ++p)
            ASSERT_LT(std::abs(mean(w.set(p) + waveOffset(k), length)), 1.0) << k << " " << p;
    }
    EXPECT_LT(mean(w.set(16) + kSquares, 128), -100.0);  // width 1 keeps its DC through a low-pass
}

}  // namespace
}  // namespace vk77
