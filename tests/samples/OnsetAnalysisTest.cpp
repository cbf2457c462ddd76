// Onset analysis: the transform against a plain DFT, the frame sizes, the
// envelopes, hits found in drum loops, the first 20 ms, merging, sensitivity,
// the 64-onset cap, and bad or odd input.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <numbers>
#include <random>

#include "samples/DrumLoop.h"
#include "samples/Fft.h"
#include "samples/OnsetAnalysis.h"

namespace vk77 {
namespace {

using Complex = std::complex<double>;

// A direct O(n²) DFT used as the reference. Reducing m·k modulo n keeps each angle within one
// turn, so the reference stays accurate even at 262144 points.
Complex plainDft(const std::vector<double>& re, const std::vector<double>& im, size_t k) {
    const size_t n = re.size();
    Complex sum = 0;
    for (size_t m = 0; m < n; ++m)
        sum += Complex(re[m], im[m]) *
               std::polar(1.0, -2.0 * std::numbers::pi * double((m * k) % n) / double(n));
    return sum;
}

TEST(Fft, MatchesThePlainTransformInBothMethods) {
    std::mt19937 random(3);
    std::uniform_real_distribution<double> uniform(-1, 1);
    // Sizes from 1 up to 2^18, all powers of two.
    for (const int n : {1, 2, 4, 8, 64, 1024, 8192, 16384, 262144}) {
        std::vector<double> re(static_cast<size_t>(n)), im(re.size());
        for (size_t m = 0; m < re.size(); ++m) re[m] = uniform(random), im[m] = uniform(random);
        const std::vector<double> inRe = re, inIm = im;
        slicedetail::Fft fft(n);
        // The transform runs in place on re and im, so inRe and inIm keep the input for the
        // reference.
        fft.run(re, im);
        // Every bin of the small sizes; a spread of bins of the large ones.
        const size_t step = n <= 1024 ? 1 : size_t(n) / 37 + 1;
        for (size_t k = 0; k < size_t(n); k += step) {
            const Complex expected = plainDft(inRe, inIm, k);
            ASSERT_NEAR(re[k], expected.real(), 1e-9 * n) << "n " << n << " bin " << k;
            ASSERT_NEAR(im[k], expected.imag(), 1e-9 * n) << "n " << n << " bin " << k;
        }
    }
}

std::vector<int8_t> bytesOf(const std::vector<double>& mix) {
    std::vector<int8_t> bytes;
    // Scales to the byte range and clamps, so a mix louder than 1 saturates instead of wrapping.
    for (const double y : mix) bytes.push_back(int8_t(std::clamp(std::round(y * 127), -128.0, 127.0)));
    return bytes;
}

// Decaying noise bursts of the given loudness at the given byte positions.
std::vector<int8_t> bursts(size_t length, const std::vector<std::pair<size_t, double>>& hits, double rate) {
    std::vector<double> mix(length, 0.0);
    // A fixed seed keeps the bursts the same on every run. Each burst lasts at most 200 ms and
    // decays with a 30 ms time constant.
    std::mt19937 random(9);
    std::uniform_real_distribution<double> noise(-1, 1);
    for (const auto& [at, loudness] : hits)
        for (size_t n = 0; at + n < length && n < size_t(0.2 * rate); ++n)
            mix[at + n] += loudness * noise(random) * std::exp(-double(n) / rate / 0.03);
    return bytesOf(mix);
}

std::vector<int32_t> positions(const std::vector<Onset>& onsets) {
    std::vector<int32_t> out;
    for (const Onset& o : onsets) out.push_back(o.position);
    return out;
}

TEST(OnsetAnalysis, FrameFollowsTheRate) {
    const std::vector<int8_t> bytes(4000, 1);
    struct Case {
        double rate;
        int32_t hop, halfFrame;
    } cases[] = {
        {16574.3, 64, 256},  // C-3: 30 ms is 497 samples, a 512-point frame
        {4143.6, 16, 64},    // C-1: 124 samples, below the 128 minimum
        {31388.5, 128, 512},
        {96000.0, 256, 1024},  // the frame stops growing at 2048
    };
    for (const Case& c : cases) {
        const OnsetAnalysis a = analyseOnsets(bytes.data(), 4000, c.rate);
        ASSERT_TRUE(a.valid);
        EXPECT_EQ(a.hop, c.hop) << c.rate;
        EXPECT_EQ(a.halfFrame, c.halfFrame) << c.rate;
        // For a 64-byte hop, 4000 / 64 + 1 = 63 detection values. energy has one more entry than
        // there are bytes, and env has one per byte.
        EXPECT_EQ(a.odf.size(), size_t(4000 / c.hop + 1));
        EXPECT_EQ(a.energy.size(), 4001u);
        EXPECT_EQ(a.env.size(), 4000u);
    }
}

TEST(OnsetAnalysis, EnvelopesOfASineAreItsAmplitude) {
    const double rate = drums::kC3Rate;
    std::vector<double> mix(20000);
    for (size_t n = 0; n < mix.size(); ++n) mix[n] = 0.75 * std::sin(2 * std::numbers::pi * 55 * n / rate);
    const OnsetAnalysis a = analyseOnsets(bytesOf(mix).data(), 20000, rate);
    // A sine sampled at rate differs from one sample to the next by a sine of amplitude
    // 2A·sin(π·f/rate), here about 0.0156.
    const double step = 0.75 * 2 * std::sin(std::numbers::pi * 55 / rate);  // amplitude of the difference
    // Positions 2000 to 18000 stay clear of the edges of the 20000-byte sample.
    for (size_t n = 2000; n < 18000; n += 101) {
        // The expected level is 0.75 × 127/128: bytesOf scales by 127, against a full scale of
        // 128.
        ASSERT_NEAR(a.env[n], 0.75 * 127 / 128, 0.01) << n;
        ASSERT_NEAR(a.diffEnv[n], step * 127 / 128, step * 0.15) << n;
    }
    // Its 10 ms windows are a little over half a period: the loudest sits around a crest.
    EXPECT_GT(a.peakRms, 0.75 * 127 / 128 / std::sqrt(2));
    EXPECT_LT(a.peakRms, 0.75 * 127 / 128);
}

TEST(OnsetAnalysis, BadInputIsNotAnalysed) {
    const std::vector<int8_t> bytes(1000, 5);
    const double nan = std::numeric_limits<double>::quiet_NaN(),
                 inf = std::numeric_limits<double>::infinity();
    struct Case {
        const int8_t* data;
        int32_t length;
        double rate;
    } cases[] = {{nullptr, 1000, 16574},   {bytes.data(), 0, 16574}, {bytes.data(), -4, 16574},
                 {bytes.data(), 1000, 0},  {bytes.data(), 1000, -1}, {bytes.data(), 1000, nan},
                 {bytes.data(), 1000, inf}};
    // Null data, an empty or negative length, and a zero, negative, NaN or infinite rate are each
    // refused, and picking from a refused analysis gives nothing.
    for (const Case& c : cases) {
        const OnsetAnalysis a = analyseOnsets(c.data, c.length, c.rate);
        EXPECT_FALSE(a.valid) << c.length << " at " << c.rate;
        EXPECT_TRUE(pickOnsets(a, 3).empty());
    }
}

TEST(OnsetPicking, SilenceAndSteadinessGiveOnlyTheStart) {
    std::vector<double> tone(30000);
    for (size_t n = 0; n < tone.size(); ++n)
        tone[n] = 0.5 * std::sin(2 * std::numbers::pi * 440 * n / 16574.0);
    // Both silence and a steady 440 Hz tone give only the onset at 0, at full strength.
    for (const std::vector<int8_t>& bytes : {std::vector<int8_t>(30000, 0), bytesOf(tone)}) {
        const std::vector<Onset> onsets = pickOnsets(analyseOnsets(bytes.data(), 30000, 16574.0), 5);
        ASSERT_EQ(onsets.size(), 1u);
        EXPECT_EQ(onsets[0].position, 0);
        EXPECT_EQ(onsets[0].strength, 1.0f);
    }
}

TEST(OnsetPicking, DrumLoopHitsAreFoundWithinFiveMilliseconds) {
    // round(0.005 × 16574.27) = round(82.87) = 83 bytes.
    const auto tolerance = int32_t(std::round(0.005 * drums::kC3Rate));
    for (const double bpm : {90.0, 120.0, 160.0}) {
        const drums::Loop loop = drums::makeLoop(bpm, drums::Bass::none);
        const OnsetAnalysis a = analyseOnsets(loop.bytes.data(), int32_t(loop.bytes.size()), drums::kC3Rate);
        for (const int sens : {3, 4, 5}) {
            const drums::Score s = drums::score(pickOnsets(a, sens), loop.hits, tolerance);
            // Every hit is found and nothing else, at each tempo and at sensitivities 3 to 5.
            EXPECT_EQ(s.truePositives, s.expected) << bpm << " bpm, sens " << sens;
            EXPECT_EQ(s.found, s.expected) << bpm << " bpm, sens " << sens;
        }
    }
}

TEST(OnsetPicking, HitsInTheFirst20msAndWithin35msOfAnotherJoinIt) {
    const double rate = drums::kC3Rate;
    const auto at = [&](double seconds) { return size_t(seconds * rate); };
    // A hit at 10 ms, a pair 20 ms apart (the second louder) and a lone hit.
    const std::vector<int8_t> bytes =
        bursts(at(2.0), {{at(0.01), 0.8}, {at(0.5), 0.3}, {at(0.52), 0.9}, {at(1.2), 0.6}}, rate);
    const OnsetAnalysis a = analyseOnsets(bytes.data(), int32_t(bytes.size()), rate);
    const std::vector<Onset> onsets = pickOnsets(a, 5);
    // The 10 ms hit falls in the first 20 ms and joins the start at 0. The pair 20 ms apart
    // becomes one onset near the first of them.
    ASSERT_EQ(onsets.size(), 3u) << ::testing::PrintToString(positions(onsets));
    EXPECT_EQ(onsets[0].position, 0);
    EXPECT_NEAR(onsets[1].position, double(at(0.5)), 0.005 * rate);
    EXPECT_NEAR(onsets[2].position, double(at(1.2)), 0.005 * rate);

    // The joined onset carries the strength of the louder second hit.
    const std::vector<int8_t> second = bursts(at(2.0), {{at(0.52), 0.9}, {at(1.2), 0.6}}, rate);
    const std::vector<Onset> alone =
        pickOnsets(analyseOnsets(second.data(), int32_t(second.size()), rate), 5);
    ASSERT_EQ(alone.size(), 3u);
    // The merged onset is at least as strong as the louder hit alone, within 0.02.
    EXPECT_GE(onsets[1].strength, alone[1].strength - 0.02f);
}

TEST(OnsetPicking, HigherSensitivityKeepsQuieterHits) {
    const double rate = drums::kC3Rate;
    std::vector<std::pair<size_t, double>> hits;
    // Sixteen bursts 0.25 s apart. Every fourth is loud (0.9) and the rest faint (0.04), so the
    // count can rise with sensitivity.
    for (int i = 0; i < 16; ++i) hits.push_back({size_t((0.1 + 0.25 * i) * rate), i % 4 == 0 ? 0.9 : 0.04});
    const std::vector<int8_t> bytes = bursts(size_t(4.2 * rate), hits, rate);
    const OnsetAnalysis a = analyseOnsets(bytes.data(), int32_t(bytes.size()), rate);
    size_t previous = 0;
    for (int sens = 1; sens <= 5; ++sens) {
        const size_t found = pickOnsets(a, sens).size();
        EXPECT_GE(found, previous) << "sens " << sens;
        previous = found;
    }
    EXPECT_LT(pickOnsets(a, 1).size(), pickOnsets(a, 5).size());
    // Sensitivities outside 1 to 5 behave like the nearest end.
    EXPECT_EQ(pickOnsets(a, 0).size(), pickOnsets(a, 1).size());  // clamped
    EXPECT_EQ(pickOnsets(a, 9).size(), pickOnsets(a, 5).size());
}

TEST(OnsetPicking, MoreThan64HitsKeepTheStrongest) {
    const double rate = drums::kC3Rate;
    std::vector<std::pair<size_t, double>> hits;
    // Ninety bursts 80 ms apart, every third loud, so there are more hits than the 64 kept.
    for (int i = 0; i < 90; ++i) hits.push_back({size_t((0.1 + 0.08 * i) * rate), i % 3 == 0 ? 0.9 : 0.3});
    const std::vector<int8_t> bytes = bursts(size_t(7.5 * rate), hits, rate);
    const OnsetAnalysis a = analyseOnsets(bytes.data(), int32_t(bytes.size()), rate);
    const std::vector<Onset> onsets = pickOnsets(a, 5);
    ASSERT_EQ(onsets.size(), 64u);
    // The start onset at 0, with strength 1, counts toward the 64.
    EXPECT_EQ(onsets[0].position, 0);
    EXPECT_EQ(onsets[0].strength, 1.0f);
    EXPECT_TRUE(std::is_sorted(onsets.begin(), onsets.end(),
                               [](const Onset& x, const Onset& y) { return x.position < y.position; }));
    // Every loud hit survives the cut.
    const std::vector<int32_t> kept = positions(onsets);
    // i steps through the loud hits 0, 3, …, 87, thirty of them.
    for (int i = 0; i < 90; i += 3) {
        const auto hit = int32_t(hits[size_t(i)].first);
        EXPECT_TRUE(std::any_of(kept.begin(), kept.end(),
                                [&](int32_t p) { return std::abs(p - hit) < 0.005 * rate; }))
            << "loud hit " << i;
    }
}

TEST(OnsetPicking, AnyBytesAtAnyRateGiveOrderedOnsetsInsideTheSample) {
    std::mt19937 random(1977);
    std::uniform_int_distribution<int> byte(-128, 127);
    for (const int32_t length : {1, 2, 3, 63, 64, 700, 5000, 40000}) {
        std::vector<int8_t> bytes(static_cast<size_t>(length));
        // Dividing by 1 to 4 varies the loudness from byte to byte.
        for (int8_t& b : bytes) b = int8_t(byte(random) / (random() % 4 + 1));
        // Rates from a thousandth of a hertz to 1e300 must still give a valid analysis.
        for (const double rate : {1e-3, 1.0, 100.0, 4143.6, 16574.3, 1e6, 1e12, 1e300}) {
            const OnsetAnalysis a = analyseOnsets(bytes.data(), length, rate);
            ASSERT_TRUE(a.valid);
            const std::vector<Onset> onsets = pickOnsets(a, 5);
            ASSERT_FALSE(onsets.empty());
            ASSERT_LE(onsets.size(), 64u);
            EXPECT_EQ(onsets[0].position, 0);
            for (size_t i = 1; i < onsets.size(); ++i) {
                ASSERT_GT(onsets[i].position, onsets[i - 1].position) << length << " at " << rate;
                ASSERT_LT(onsets[i].position, length);
                ASSERT_GE(onsets[i].strength, 0.0f);
                ASSERT_LE(onsets[i].strength, 1.0f);
            }
        }
    }
}

TEST(OnsetAnalysis, HashFollowsEveryByteAndTheLength) {
    std::vector<int8_t> bytes(1000, 3);
    const uint64_t base = sampleHash(bytes.data(), 1000);
    EXPECT_EQ(sampleHash(bytes.data(), 1000), base);
    // Hashing the same bytes over a shorter length changes the hash, as does changing a single
    // byte.
    EXPECT_NE(sampleHash(bytes.data(), 999), base);
    bytes[500] = 4;
    EXPECT_NE(sampleHash(bytes.data(), 1000), base);
}

}  // namespace
}  // namespace vk77
