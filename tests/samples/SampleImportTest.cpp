// Audio to Amiga samples: lengths and clocks, the resampler's pass and stop
// bands, cartridge against clean mode, gain and normalisation, the 8-bit and
// 14-bit rounding, bad input, and the tabled window against the series.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "samples/SampleImport.h"
#include "samples/Signals.h"
#include "song/PeriodTables.h"

namespace vk77 {
namespace {

using importdetail::resample;
using importdetail::WindowEval;

// The PAL clock: kPal / period is the output rate these tests expect, e.g. about 16574.3 Hz at
// period 214.
constexpr double kPal = 3546895.0;

// Settings with cartridge mode off and every other field at its default.
SampleImport clean(int32_t period) {
    SampleImport s;
    s.period = period;
    s.cartridge = false;
    return s;
}

std::vector<int8_t> convert(const std::vector<float>& source, double rate, const SampleImport& settings,
                            std::vector<int8_t>* low = nullptr) {
    return importToAmiga(source.data(), int64_t(source.size()), rate, settings, low);
}

// Root mean square over [from, to). Callers pass margins so that edge effects are left out.
double rms(const std::vector<double>& y, size_t from, size_t to) {
    double sum = 0;
    for (size_t i = from; i < to; ++i) sum += y[i] * y[i];
    return std::sqrt(sum / double(to - from));
}

TEST(ImportToAmiga, LengthFollowsTheClockAndPeriodAndIsEven) {
    const std::vector<float> second(44100, 0.1f);
    struct Case {
        int32_t period;
        bool ntsc;
        int32_t maxLength;
        size_t length;
    } cases[] = {
        {214, false, 131070, 16574},  // floor(3546895 / 214)
        {428, false, 131070, 8288},   // 8287 rounded up to even
        {214, true, 131070, 16726},   // floor(3579545 / 214)
        {113, false, 1001, 1002},     // the cap, then even
    };
    for (const Case& c : cases) {
        SampleImport settings;
        settings.period = c.period;
        settings.ntsc = c.ntsc;
        settings.maxLength = c.maxLength;
        std::vector<int8_t> low;
        // One second of constant 0.1 at 44100 Hz converts to the output rate times one second. The
        // low plane always matches the data in length.
        const std::vector<int8_t> data = convert(second, 44100, settings, &low);
        EXPECT_EQ(data.size(), c.length) << "period " << c.period;
        EXPECT_EQ(low.size(), data.size());
    }
    SampleImport settings;
    settings.period = 428;
    std::vector<int8_t> low;
    const std::vector<int8_t> data = convert(second, 44100, settings, &low);
    // At period 428, the 8287 converted bytes are padded to 8288. The added byte is zero in both
    // planes, while the byte before still carries the signal.
    EXPECT_EQ(data.back(), 0);
    EXPECT_EQ(low.back(), 0);
    EXPECT_NE(data[data.size() - 2], 0);
}

TEST(ImportToAmiga, BadInputGivesNothing) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<float> source(1000, 0.5f);
    struct Case {
        const float* source;
        int64_t count;
        double rate;
        int32_t period;
        int32_t maxLength;
    } cases[] = {
        {nullptr, 1000, 44100, 214, 131070},        {source.data(), 0, 44100, 214, 131070},
        {source.data(), -5, 44100, 214, 131070},    {source.data(), 1000, 0, 214, 131070},
        {source.data(), 1000, -8000, 214, 131070},  {source.data(), 1000, double(nan), 214, 131070},
        {source.data(), 1000, inf, 214, 131070},    {source.data(), 1000, 44100, 0, 131070},
        {source.data(), 1000, 44100, -214, 131070}, {source.data(), 1000, 44100, 214, 0},
        {source.data(), 1, 1e9, 214, 131070},  // shorter than one output byte
    };
    for (const Case& c : cases) {
        SampleImport settings;
        settings.period = c.period;
        settings.maxLength = c.maxLength;
        // low starts as seven ones so the check below shows it is cleared. In the last case, one
        // sample at 1e9 Hz lasts 1 ns, far less than one output byte.
        std::vector<int8_t> low(7, 1);
        EXPECT_TRUE(importToAmiga(c.source, c.count, c.rate, settings, &low).empty())
            << c.count << " at " << c.rate << " Hz, period " << c.period;
        EXPECT_TRUE(low.empty());
    }
}

TEST(ImportToAmiga, PassbandSineArrivesUnchangedAtTheTargetRate) {
    const std::vector<float> source = signals::sine(440, 44100, 44100);
    for (const bool cartridge : {true, false}) {
        SampleImport settings = clean(214);
        settings.cartridge = cartridge;
        // A 440 Hz sine at amplitude 0.5 is compared with the ideal sine at i / targetRate. The
        // 500-byte margins skip the ends, where the kernel overlaps silence.
        const std::vector<double> y = resample(source.data(), 44100, 44100, settings, WindowEval::table);
        const double targetRate = kPal / 214;
        double worst = 0;
        for (size_t i = 500; i < y.size() - 500; ++i)
            worst = std::max(worst,
                             std::fabs(y[i] - 0.5 * std::sin(2 * std::numbers::pi * 440 * i / targetRate)));
        EXPECT_LT(worst, 1e-4) << (cartridge ? "cartridge" : "clean");
    }
}

TEST(ImportToAmiga, CleanModeRemovesWhatCartridgeModeFoldsBack) {
    // 3 kHz lies above the Nyquist of C-1 (period 856, 4143 Hz).
    const std::vector<float> source = signals::sine(3000, 44100, 44100);
    SampleImport settings = clean(856);
    const std::vector<double> filtered = resample(source.data(), 44100, 44100, settings, WindowEval::table);
    settings.cartridge = true;
    const std::vector<double> folded = resample(source.data(), 44100, 44100, settings, WindowEval::table);
    const size_t n = filtered.size();
    // Clean mode must push the sine below -80 dB. Cartridge mode keeps nearly its full RMS of
    // about 0.354.
    EXPECT_LT(rms(filtered, 100, n - 100), 0.5 / std::sqrt(2) / 1e4);  // 80 dB down
    EXPECT_NEAR(rms(folded, 100, n - 100), 0.5 / std::sqrt(2), 0.01);
}

TEST(ImportToAmiga, EdgesOfTheSourceFadeAgainstSilence) {
    const std::vector<float> source(44100, 0.5f);
    const std::vector<double> y = resample(source.data(), 44100, 44100, clean(214), WindowEval::table);
    // At the first byte the kernel's centre tap and one half lie inside: the
    // centre weighs D (the doubled cut-off over the source rate), the rest is symmetric.
    const double d = 2 * 0.45 * (kPal / 214) / 44100;
    EXPECT_NEAR(y[0], 0.5 * (d + (1 - d) / 2), 1e-3);
    EXPECT_NEAR(y[y.size() / 2], 0.5, 1e-9);
}

TEST(ImportToAmiga, GainAndNormalisation) {
    const std::vector<float> quiet = signals::sine(440, 44100, 4410, 0.25);
    const std::vector<float> loud = signals::sine(440, 44100, 4410, 1.0);
    SampleImport normalised = clean(214);
    normalised.normalize = true;
    normalised.gainDb = -6.0;
    SampleImport halved = clean(214);
    halved.gainDb = -6.0;
    // The peak of the quiet sine is 0.25 (to float precision): scaled by 4 before the gain.
    const std::vector<double> a = resample(quiet.data(), 4410, 44100, normalised, WindowEval::table);
    const std::vector<double> b = resample(loud.data(), 4410, 44100, halved, WindowEval::table);
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) ASSERT_NEAR(a[i], b[i], 1e-6) << i;
    EXPECT_NEAR(rms(b, 100, b.size() - 100), std::pow(10, -6.0 / 20) / std::sqrt(2), 0.01);

    const std::vector<float> silence(4410, 0.0f);
    std::vector<int8_t> low;
    // Silent input stays all zero in both planes even with normalisation on.
    for (const int8_t byte : convert(silence, 44100, normalised, &low)) ASSERT_EQ(byte, 0);
    for (const int8_t byte : low) ASSERT_EQ(byte, 0);
}

TEST(ImportToAmiga, FullScaleClampsTo127AndMinus128) {
    // A slow square at full scale: its flat parts convert to the extremes, and
    // the overshoot of its edges is clamped rather than wrapped.
    std::vector<float> square(44100);
    // Each half of the square lasts 2205 samples. The value +1.0 gives 8192, capped at 8191 (high
    // 127, low 63). The value -1.0 gives -8192, which is exactly 64 × -128 with a low of 0.
    for (size_t n = 0; n < square.size(); ++n) square[n] = (n / 2205) % 2 ? -1.0f : 1.0f;
    std::vector<int8_t> low;
    const std::vector<int8_t> data = convert(square, 44100, SampleImport{}, &low);
    EXPECT_EQ(data[400], 127);
    EXPECT_EQ(low[400], 63);  // 8191 - 64 x 127
    EXPECT_EQ(data[1200], -128);
    EXPECT_EQ(low[1200], 0);
    // Edge overshoot must clamp, so every low byte stays within -32..63.
    for (const int8_t l : low) ASSERT_TRUE(l >= -32 && l <= 63) << int(l);
}

TEST(ImportToAmiga, LowPlaneCompletesTheFourteenBitValue) {
    const std::vector<float> source = signals::noise(20000, 5, 0.9);
    const std::vector<double> y = resample(source.data(), 20000, 22050, clean(300), WindowEval::table);
    std::vector<int8_t> low;
    const std::vector<int8_t> data = importdetail::quantize(y, &low);
    // The high byte is round(128v) and the full value is round(8192v), both capped at the top. For
    // example, v = 0.3 gives a high of 38 and a value of 2458, so the low is 2458 - 2432 = 26.
    for (size_t i = 0; i < y.size(); ++i) {
        const double v = std::clamp(y[i], -1.0, 1.0);
        ASSERT_EQ(data[i], std::min(std::floor(128 * v + 0.5), 127.0)) << i;
        ASSERT_EQ(64 * data[i] + low[i], std::min(std::floor(8192 * v + 0.5), 8191.0)) << i;
    }
}

TEST(ImportToAmiga, NonFiniteSamplesCountAsSilence) {
    std::vector<float> broken = signals::sine(440, 44100, 4410, 0.2);
    std::vector<float> mended = broken;
    // Odd positions get +infinity and even ones NaN, and 3000 gets -infinity. Each must convert
    // exactly as a zero sample would, in both planes.
    for (const size_t n : {0u, 100u, 101u, 2000u, 4409u}) {
        broken[n] = n % 2 ? std::numeric_limits<float>::infinity() : std::numeric_limits<float>::quiet_NaN();
        mended[n] = 0.0f;
    }
    broken[3000] = -std::numeric_limits<float>::infinity();
    mended[3000] = 0.0f;
    SampleImport settings;
    settings.normalize = true;  // the peak search skips them too
    std::vector<int8_t> lowBroken, lowMended;
    EXPECT_EQ(convert(broken, 44100, settings, &lowBroken), convert(mended, 44100, settings, &lowMended));
    EXPECT_EQ(lowBroken, lowMended);
}

TEST(ImportToAmiga, TabledWindowStaysWithinOneFourteenBitStepOfTheSeries) {
    struct Case {
        const char* what;
        std::vector<float> source;
        double rate;
        int32_t period;
        bool cartridge;
    } cases[] = {
        {"noise 44.1k C-3 clean", signals::noise(44100, 1, 0.99), 44100, 214, false},
        {"noise 44.1k B-3 cartridge", signals::noise(44100, 2, 0.99), 44100, 113, true},
        {"noise 96k C-1 clean", signals::noise(96000, 3, 0.99), 96000, 856, false},
        {"sweep 8k C-3 clean", signals::logSweep(20, 4000, 4, 8000, 0.99), 8000, 214, false},
        {"sweep 44.1k A-2 clean", signals::logSweep(20, 20000, 2, 44100, 0.99), 44100, 254, false},
    };
    for (const Case& c : cases) {
        SampleImport settings = clean(c.period);
        settings.cartridge = c.cartridge;
        const int64_t count = int64_t(c.source.size());
        std::vector<int8_t> lowSeries, lowTable;
        // The reference path evaluates the window by its series, while importToAmiga uses the
        // table.
        const std::vector<int8_t> series = importdetail::quantize(
            resample(c.source.data(), count, c.rate, settings, WindowEval::series), &lowSeries);
        const std::vector<int8_t> table = importToAmiga(c.source.data(), count, c.rate, settings, &lowTable);
        ASSERT_EQ(series.size(), table.size()) << c.what;
        size_t differing = 0;
        for (size_t i = 0; i < series.size(); ++i) {
            const int step = std::abs((64 * series[i] + lowSeries[i]) - (64 * table[i] + lowTable[i]));
            // No 14-bit value may differ by more than one step.
            ASSERT_LE(step, 1) << c.what << " byte " << i;
            differing += step != 0;
        }
        // At most one byte in 10,000 may differ at all.
        EXPECT_LE(differing * 10000, series.size()) << c.what << ": " << differing << " bytes differ";
    }
}

TEST(ImportFit, SecondsKeptCutAndTheNoteThatFits) {
    struct Case {
        int64_t count;
        int32_t period;
        int64_t fullLength;
        double kept;
        bool cut;
        int fitNote;
    } cases[] = {
        {44100, 214, 16574, 1.000, false, 35},    // fits even at B-3
        {441000, 214, 165742, 7.908, true, 19},   // G-2 (285): 124,452 bytes; G#2 (269) would need 131,854
        {1764000, 214, 662971, 7.908, true, -1},  // 40 s: not even C-1 holds it
        {441000, 428, 82871, 10.000, false, 19},  // C-2: the whole source
    };
    // fullLength is the whole source at the output rate, e.g. 10 s × 3546895 / 214 → 165742. Past
    // the 131070-byte cap, keptSeconds is 131070 / 16574.3 ≈ 7.908 and cut is set. fitNote depends
    // on the source length, not the chosen period, so rows two and four share note 19. It is -1
    // when even the lowest note cannot hold the source.
    for (const Case& c : cases) {
        SampleImport settings;
        settings.period = c.period;
        const ImportFit fit = importFit(c.count, 44100, settings);
        EXPECT_NEAR(fit.seconds, double(c.count) / 44100, 1e-12);
        EXPECT_EQ(fit.fullLength, c.fullLength) << c.count;
        EXPECT_NEAR(fit.keptSeconds, c.kept, 5e-4) << c.count;
        EXPECT_EQ(fit.cut, c.cut) << c.count;
        EXPECT_EQ(fit.fitNote, c.fitNote) << c.count;
    }
    // Ties note index 19 to the period 285 named in the cases.
    EXPECT_EQ(kNotePeriods[19], 285);
}

}  // namespace
}  // namespace vk77
