/*
 * Checks the Paula emulation through a Chip fixture that wires a ChipRam to a Paula. The tests
 * cover DMA consuming bytes at exactly the clock-to-period-and-rate ratio over long runs,
 * reporting entry into the idle loop, reading the low plane only in 14-bit mode, and wrapping
 * addresses at the end of chip memory. Byte-by-byte fetch must agree with advanceMany, and render
 * with advanceSamples. Reset must hold the output level, and a square wave's spectrum must show
 * that level steps are band-limited compared with the raw held level.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <random>
#include <vector>

#include "chip/Paula.h"

namespace vk77 {
namespace {

// The tests expect a voice's level to be volume x kScale x (byte x 64), with the low-plane byte
// added in 14-bit mode.
constexpr double kScale = 1.0 / 524288.0;

struct Chip {
    ChipRam ram;
    Paula paula;

    explicit Chip(int32_t rate = 48000, int64_t clock = kPalClock) {
        // Paula reads memory through its chip pointer; prepare sets the output rate and chip
        // clock, and reset then starts the chip from rest.
        paula.chip = &ram;
        paula.prepare(rate, clock);
        paula.reset();
    }

    // Starts voice 0 on one pass from `start`, then loops `loopWords` from `loop`, as the replayer does.
    PaulaVoice& play(uint32_t start, uint16_t words, int period, uint32_t loop, uint16_t loopWords) {
        PaulaVoice& v = paula.voices[0];
        v.start = int32_t(start);
        v.length = words;
        v.period = period;
        v.volume = 64;
        // dmaOn starts the one-pass start and length; the registers written after it are the ones
        // the voice reloads when that pass ends, giving one pass and then the loop.
        paula.dmaOn(1);
        v.start = int32_t(loop);
        v.length = loopWords;
        return v;
    }

    // The level a byte at `address` gives at volume 64; the mask wraps the address as chip memory
    // does.
    double levelOfByte(uint32_t address) const { return 64 * kScale * (ram.chip[address & kChipMask] * 64); }
};

// Byte k of chip memory gets a value that identifies k within a long run.
void fillRamp(ChipRam& ram, uint32_t from, int bytes) {
    for (int k = 0; k < bytes; ++k) ram.chip[from + uint32_t(k)] = int8_t(k % 251 - 125);
}

TEST(Paula, ConsumesBytesAtTheExactClockRatioOverLongRuns) {
    struct Case {
        int32_t rate;
        int64_t clock;
        int period;
    };
    for (const Case c :
         {Case{48000, kPalClock, 300}, Case{44100, kNtscClock, 113}, Case{96000, kPalClock, 65536},
          Case{22050, kPalClock, 113}}) {  // more than one byte per output sample
        SCOPED_TRACE(c.period + c.rate);
        Chip chip(c.rate, c.clock);
        constexpr int kBytes = 60000;
        fillRamp(chip.ram, 0, kBytes);
        PaulaVoice& v = chip.play(0, kBytes / 2, c.period, 0, kBytes / 2);
        std::vector<float> out(4096);
        const int blocks[] = {1, 37, 64, 1000, 4096};
        // Ten seconds of output, rendered in blocks of uneven size, so any rounding error between
        // blocks would add up and show.
        const int64_t total = int64_t(c.rate) * 10;
        int64_t done = 0;
        for (int b = 0; done < total; ++b) {
            const int n = int(std::min<int64_t>(blocks[b % 5], total - done));
            chip.paula.render(0, out.data(), n);
            done += n;
        }
        const int64_t unit = int64_t(c.period) * c.rate;
        // A byte lasts period x rate accumulator units and each output sample adds clock. elapsed
        // counts as if the accumulator began at unit - clock, so the first sample's addition
        // completes a byte. consumed is the number of bytes fetched, and accum must hold exactly
        // the remainder.
        const int64_t elapsed = unit - c.clock + total * c.clock;
        const int64_t consumed = elapsed / unit;
        EXPECT_EQ(v.accum, elapsed - consumed * unit);
        // The held level is that of the last byte fetched, consumed - 1, wrapped at the 60,000
        // bytes the pass and the loop both cover.
        EXPECT_DOUBLE_EQ(v.level, chip.levelOfByte(uint32_t((consumed - 1) % kBytes)));
    }
}

TEST(Paula, ReportsEnteringTheIdleLoopOnceInTheBlockWhereItHappens) {
    Chip chip;
    fillRamp(chip.ram, 0, 100);
    // 50 words from byte 0, then a one-word loop at kSilentAddress, the idle loop.
    PaulaVoice& v = chip.play(0, 50, 214, kSilentAddress, 1);
    const int64_t unit = 214 * 48000;
    // Byte 100 is the first of the idle word; byte k is consumed at output sample ceil(k x unit / clock).
    const int64_t expected = (100 * unit + kPalClock - 1) / kPalClock;
    std::vector<float> out(64);
    std::vector<int64_t> reported;
    for (int64_t block = 0; block < 200; ++block) {
        const int32_t idleAt = chip.paula.render(0, out.data(), 64);
        // render returns -1, or the sample within the block at which the voice entered the idle
        // loop; over 200 blocks this must happen exactly once, at the expected sample.
        if (idleAt != -1) reported.push_back(block * 64 + idleAt);
    }
    EXPECT_EQ(reported, std::vector<int64_t>{expected});
    EXPECT_EQ(v.idleCount, 1u);
    EXPECT_EQ(v.level, 0.0);
}

TEST(Paula, LowPlaneSoundsOnlyIn14BitMode) {
    for (const bool bits14 : {false, true}) {
        Chip chip;
        chip.paula.bits14 = bits14;
        chip.ram.chip[0] = 10;
        chip.ram.chipLo[0] = 5;
        chip.play(0, 1, 428, 0, 1);
        chip.paula.fetch(0);
        // 10 x 64 = 640; in 14-bit mode the low byte 5 is added, giving 645.
        EXPECT_EQ(chip.paula.voices[0].level, 64 * kScale * (bits14 ? 645 : 640));
    }
}

TEST(Paula, AddressesWrapAroundChipMemory) {
    Chip chip;
    const int8_t values[] = {1, 2, 3, 4};
    chip.ram.chip[0x3FFFFE] = values[0];
    chip.ram.chip[0x3FFFFF] = values[1];
    chip.ram.chip[0] = values[2];
    chip.ram.chip[1] = values[3];
    // Two words from 0x3FFFFE read the last two bytes of chip memory, then bytes 0 and 1 after the
    // wrap.
    chip.play(0x3FFFFE, 2, 428, 0x3FFFFE, 2);
    for (const int8_t value : values) {
        chip.paula.fetch(0);
        EXPECT_EQ(chip.paula.voices[0].level, 64 * kScale * value * 64);
    }
}

// Compares every DMA field the fast paths must reproduce; the accumulator is compared separately
// where the path sets it.
void expectSameDma(const PaulaVoice& a, const PaulaVoice& b) {
    EXPECT_EQ(a.address, b.address);
    EXPECT_EQ(a.wordsLeft, b.wordsLeft);
    EXPECT_EQ(a.buffered, b.buffered);
    EXPECT_EQ(a.current, b.current);
    EXPECT_EQ(a.level, b.level);
    EXPECT_EQ(a.restartPending, b.restartPending);
    EXPECT_EQ(a.idleCount, b.idleCount);
    EXPECT_EQ(a.idling, b.idling);
    EXPECT_EQ(a.periodUnits, b.periodUnits);
}

TEST(Paula, SkippingManyBytesMatchesFetchingThemOneByOne) {
    struct Case {
        uint16_t words, loopWords;
    };
    std::mt19937 random(77);
    for (const Case c : {Case{7, 7}, Case{3, 1}, Case{5, 0}}) {  // a loop, the idle word, 65,536 words
        for (const int before : {0, 1, 2}) {
            // Counts near word boundaries, and 140,001 bytes, which is longer than a 65,536-word
            // loop of 131,072 bytes; 0 checks that an empty skip changes nothing.
            for (const int64_t bytes : {0, 1, 2, 3, 13, 14, 15, 100, 140001}) {
                SCOPED_TRACE(testing::Message()
                             << c.words << "/" << c.loopWords << " " << before << " " << bytes);
                Chip one, many;
                // The same random bytes in both chips, so only the way the voice advances differs.
                for (uint32_t a = 0; a < 200000; ++a) one.ram.chip[a] = many.ram.chip[a] = int8_t(random());
                one.play(64, c.words, 300, 1000, c.loopWords);
                many.play(64, c.words, 300, 1000, c.loopWords);
                // Zero to two bytes fetched first put the skip at different positions within a
                // word.
                for (int i = 0; i < before; ++i) {
                    one.paula.fetch(0);
                    many.paula.fetch(0);
                }
                for (int64_t i = 0; i < bytes; ++i) one.paula.fetch(0);
                many.paula.advanceMany(0, bytes);
                expectSameDma(one.paula.voices[0], many.paula.voices[0]);
            }
        }
    }
}

TEST(Paula, SilentAdvanceMatchesRenderingTheSameSamples) {
    for (const int64_t samples : {1, 5, 1000, 48000}) {
        SCOPED_TRACE(samples);
        Chip rendered, skipped;
        fillRamp(rendered.ram, 0, 2000);
        fillRamp(skipped.ram, 0, 2000);
        rendered.play(0, 1000, 161, 200, 400);
        skipped.play(0, 1000, 161, 200, 400);
        std::vector<float> out(static_cast<size_t>(samples));
        rendered.paula.render(0, out.data(), int(samples));
        // Advancing without output must leave the DMA state and the accumulator exactly where
        // render leaves them after the same number of samples.
        skipped.paula.advanceSamples(0, samples);
        expectSameDma(rendered.paula.voices[0], skipped.paula.voices[0]);
        EXPECT_EQ(rendered.paula.voices[0].accum, skipped.paula.voices[0].accum);
    }
}

TEST(Paula, ResetKeepsTheOutputWhereItWas) {
    Chip chip;
    fillRamp(chip.ram, 0, 100);
    chip.play(0, 50, 200, 0, 50);
    std::vector<float> out(300);
    chip.paula.render(0, out.data(), 300);
    chip.paula.reset();
    const PaulaVoice& v = chip.paula.voices[0];
    EXPECT_FALSE(v.dmaActive);
    // Reset stops DMA and restores period 428 but holds the level at the blep's dc, so the output
    // does not jump.
    EXPECT_EQ(v.level, chip.paula.bleps[0].dc);
    EXPECT_EQ(v.period, 428);
    chip.paula.render(0, out.data(), 100);
    EXPECT_NEAR(out[99], chip.paula.bleps[0].dc, 1e-12);  // the ring drains to the held level, no jump
}

// Power spectrum of `x` (length a power of two) under a Hann window.
std::vector<double> powerSpectrum(std::vector<double> x) {
    const size_t n = x.size();
    std::vector<std::complex<double>> a(n);
    // Applies the Hann window. The loop below reorders the samples into bit-reversed index order
    // for the in-place radix-2 FFT.
    for (size_t i = 0; i < n; ++i) a[i] = x[i] * (0.5 - 0.5 * std::cos(2 * M_PI * double(i) / double(n)));
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    // Butterflies of doubling length, each combining halves with the twiddle factor e^(-2πik/len).
    for (size_t len = 2; len <= n; len <<= 1) {
        const std::complex<double> w = std::polar(1.0, -2 * M_PI / double(len));
        for (size_t i = 0; i < n; i += len) {
            std::complex<double> wk = 1;
            for (size_t k = 0; k < len / 2; ++k, wk *= w) {
                const std::complex<double> u = a[i + k], v = a[i + k + len / 2] * wk;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
            }
        }
    }
    // Only the bins up to the Nyquist frequency are kept.
    std::vector<double> p(n / 2);
    for (size_t i = 0; i < n / 2; ++i) p[i] = std::norm(a[i]);
    return p;
}

TEST(Paula, LevelStepsAreBandLimited) {
    // A 7.15 kHz square: its odd harmonics above the output's Nyquist frequency
    // fold back into the audible band unless every edge is band-limited.
    constexpr int kRate = 48000, kN = 32768, kSkip = 4096;
    Chip chip;
    const int8_t square[] = {100, 100, -100, -100};
    for (int k = 0; k < 4; ++k) chip.ram.chip[size_t(k)] = square[k];
    chip.play(0, 2, 124, 0, 2);
    // The first 4,096 samples are skipped so the start-up transient stays out of the analysed
    // block.
    std::vector<float> out(kSkip + kN);
    chip.paula.render(0, out.data(), int(out.size()));
    const std::vector<double> band(out.begin() + kSkip, out.end());

    Chip naive;
    for (int k = 0; k < 4; ++k) naive.ram.chip[size_t(k)] = square[k];
    const PaulaVoice& v = naive.play(0, 2, 124, 0, 2);
    std::vector<double> held;
    for (int i = 0; i < kSkip + kN; ++i) {
        // The reference samples the held level once per output sample, so its edges stay sharp and
        // their odd harmonics fold back.
        naive.paula.advanceSamples(0, 1);
        if (i >= kSkip) held.push_back(v.level);
    }

    // Each byte lasts 124 clock ticks and a cycle is four bytes, so f0 = clock / 496.
    const double f0 = double(kPalClock) / (124 * 4);
    auto aliasEnergy = [&](const std::vector<double>& p) {
        double sum = 0;
        for (size_t bin = 0; bin < p.size(); ++bin) {
            const double f = double(bin) * kRate / kN;
            // Energy between 200 Hz and 18 kHz, outside 150 Hz around the fundamental, counts as
            // aliasing.
            if (f > 200 && f < 18000 && std::abs(f - f0) > 150) sum += p[bin];
        }
        return sum;
    };
    const std::vector<double> pBand = powerSpectrum(band), pHeld = powerSpectrum(held);
    const size_t fundamental = size_t(std::lround(f0 * kN / kRate));
    // The band-limited output must keep the fundamental within 20% of the reference while holding
    // its alias energy below one ten-thousandth of it.
    EXPECT_NEAR(pBand[fundamental] / pHeld[fundamental], 1.0, 0.2);
    EXPECT_LT(aliasEnergy(pBand), aliasEnergy(pHeld) * 1e-4);
}

}  // namespace
}  // namespace vk77
