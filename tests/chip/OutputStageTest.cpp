/*
 * Checks the board output filters. For each board model and voicing, setup at a sample rate must
 * give a low-pass and an LED filter whose measured gain at a reference frequency matches the
 * first-order and second-order analogue magnitudes, with unity gain at DC. The other tests run
 * process on two equal channels. Raw with the LED off passes the mix through unchanged, while
 * constant input decays to zero on the A500 and A1200. Switching the LED filter on starts it from
 * rest, and flushDenormals zeroes a subnormal value left in the filter state.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "chip/OutputStage.h"

namespace vk77 {
namespace {

constexpr double kPi = 3.14159265358979323846;

// The steady amplitude of a unit sine at `hz` after `filter`, by correlation
// over whole periods once the start has died away.
template <typename Filter>
double gainAt(const Filter& filter, double hz, int rate) {
    typename Filter::State s;
    double in = 0.0, quadrature = 0.0;
    // At every tested rate these counts hold whole periods of the reference: 19.2 kHz at 48 kHz
    // gives 1,920 and 9,600 periods, and 20 kHz at 96 kHz gives 1,000 and 5,000.
    constexpr int kSettle = 4800, kMeasured = 24000;  // a whole number of periods at every rate tested
    for (int i = 0; i < kSettle + kMeasured; ++i) {
        const double phase = 2 * kPi * hz * i / rate;
        const double y = filter.run(s, std::sin(phase));
        if (i < kSettle) continue;
        in += y * std::sin(phase);
        quadrature += y * std::cos(phase);
    }
    // Correlating with both sine and cosine picks out the fundamental whatever its phase shift.
    // Each sum grows by half the amplitude per sample, so twice the hypotenuse over the count is
    // the amplitude.
    return 2.0 * std::hypot(in, quadrature) / kMeasured;
}

template <typename Filter>
double settleOnOne(const Filter& filter) {
    typename Filter::State s;
    double y = 0.0;
    // 20,000 samples of constant 1 let the filter settle to its DC gain, which must be 1.
    for (int i = 0; i < 20000; ++i) y = filter.run(s, 1.0);
    return y;
}

struct Board {
    BoardModel model;
    Voicing voicing;
    double lowPassCorner;  // Hz
    double ledCorner;      // Hz
    double ledQ;
};

// Expected corner frequencies and LED Q per board and voicing; within one voicing both boards
// share the same LED values.
constexpr Board kBoards[] = {
    {BoardModel::A500, Voicing::Schematic, 4420.970641441538, 3090.5329041189802, 0.6602252917735248},
    {BoardModel::A500, Voicing::Measured, 4900.0, 3275.0, 0.652356512270084},
    {BoardModel::A1200, Voicing::Schematic, 34419.32160291854, 3090.5329041189802, 0.6602252917735248},
    {BoardModel::A1200, Voicing::Measured, 32000.0, 3275.0, 0.652356512270084},
};

TEST(OutputStage, LowPassesMatchTheAnalogueAtTheReferenceFrequencyAndPassDcWhole) {
    struct Rate {
        int hz;
        double reference;  // 0.4 x rate, at most 20 kHz
    };
    for (const Rate rate : {Rate{48000, 19200.0}, Rate{96000, 20000.0}, Rate{44100, 17640.0}}) {
        for (const Board& b : kBoards) {
            SCOPED_TRACE(testing::Message() << rate.hz << " Hz, corner " << b.lowPassCorner);
            OutputStage stage;
            stage.setup(rate.hz, b.model, b.voicing);
            const double m = rate.reference / b.ledCorner;
            // The second-order low-pass magnitude 1 / sqrt((1 - m²)² + (m/Q)²), with m the
            // reference over the LED corner.
            const double ledAnalogue =
                1.0 / std::sqrt((1 - m * m) * (1 - m * m) + (m / b.ledQ) * (m / b.ledQ));
            const double f = rate.reference / b.lowPassCorner;
            // The first-order magnitude 1 / sqrt(1 + f²). For example, the A500 measured at 48 kHz
            // has f = 19,200 / 4,900 = 3.92, for a gain of about 0.247.
            const double lowPassAnalogue = 1.0 / std::sqrt(1 + f * f);
            EXPECT_NEAR(gainAt(stage.lowPass, rate.reference, rate.hz), lowPassAnalogue, 1e-6);
            EXPECT_NEAR(gainAt(stage.led, rate.reference, rate.hz), ledAnalogue, 1e-6);
            EXPECT_NEAR(settleOnOne(stage.lowPass), 1.0, 1e-9);
            EXPECT_NEAR(settleOnOne(stage.led), 1.0, 1e-9);
        }
    }
}

std::vector<float> processed(OutputStage& stage, std::vector<float> samples, bool led) {
    // Both channels get the same input and must come out identical, so every caller also checks
    // that left and right are processed alike.
    std::vector<float> right = samples;
    stage.process(samples.data(), right.data(), int(samples.size()), led);
    EXPECT_EQ(samples, right);
    return samples;
}

TEST(OutputStage, RawWithTheLedOffPassesTheMixUnchanged) {
    OutputStage stage;
    stage.setup(48000, BoardModel::Raw, Voicing::Measured);
    std::vector<float> noise(1000);
    uint32_t seed = 77;
    // A fixed linear congruential seed makes the noise repeatable; a signed 32-bit value over 2³¹
    // lands in [-1, 1).
    for (float& s : noise) s = float(int32_t(seed = seed * 1664525u + 1013904223u)) / 2147483648.0f;
    EXPECT_EQ(processed(stage, noise, false), noise);
}

TEST(OutputStage, ConstantInputDecaysExceptOnRaw) {
    for (const BoardModel model : {BoardModel::A500, BoardModel::A1200, BoardModel::Raw}) {
        for (const bool led : {false, true}) {
            SCOPED_TRACE(testing::Message() << int(model) << (led ? " led" : ""));
            OutputStage stage;
            stage.setup(48000, model, Voicing::Measured);
            const std::vector<float> out = processed(stage, std::vector<float>(48000, 0.5f), led);
            if (model == BoardModel::Raw) {
                EXPECT_NEAR(out.back(), 0.5f, 1e-6f);
            } else {
                EXPECT_LT(std::abs(out.back()), 1e-6f);  // k near 32/s: e^-32 after a second
            }
        }
    }
}

TEST(OutputStage, SwitchingTheLedOnStartsFromRest) {
    OutputStage stage;
    stage.setup(48000, BoardModel::Raw, Voicing::Measured);
    processed(stage, std::vector<float>(1000, 1.0f), true);  // the LED filter's history holds a loud note
    processed(stage, std::vector<float>(1000, 0.0f), false);
    // Silence through the LED filter must come out exactly zero, proving it did not resume from
    // the loud history of the first block.
    const std::vector<float> out = processed(stage, std::vector<float>(64, 0.0f), true);
    EXPECT_EQ(out, std::vector<float>(64, 0.0f));
}

TEST(OutputStage, DenormalFlushLeavesAnIdleStage) {
    OutputStage stage;
    stage.setup(48000, BoardModel::A500, Voicing::Measured);
    processed(stage, std::vector<float>(100, 1.0f), true);
    processed(stage, std::vector<float>(100, 0.0f), true);
    EXPECT_FALSE(stage.idle());
    // A subnormal value is planted in the high-pass state; flushDenormals must set it to zero.
    stage.highPassState[0].y1 = 1e-310;
    stage.flushDenormals();
    EXPECT_EQ(stage.highPassState[0].y1, 0.0);
    // A fresh setup must leave the stage at rest, where the loud blocks above left it not idle.
    stage.setup(48000, BoardModel::A500, Voicing::Measured);
    EXPECT_TRUE(stage.idle());
}

}  // namespace
}  // namespace vk77
