/*
 * Computes the board's output-filter coefficients for a sample rate and clears every filter state;
 * the per-sample filtering is inline in the header. Each low-pass gets its poles from the analogue
 * corner, plus one zero chosen by placeZero so that its gain at a reference frequency equals the
 * analogue filter's. The high-pass is one coefficient from a per-board constant. flushDenormals
 * and idle inspect the same seven state values per channel.
 */
#include "chip/OutputStage.h"

#include <algorithm>
#include <cmath>

namespace vk77 {

namespace {

constexpr double kPi = 3.14159265358979323846;

struct Corners {
    double lowPass;  // Hz
    double led;      // Hz
    double ledQ;
};

Corners cornersOf(BoardModel model, Voicing voicing) {
    const bool a1200 = model == BoardModel::A1200;
    if (voicing == Voicing::Schematic) {
        return {a1200 ? 34419.32160291854 : 4420.970641441538, 3090.5329041189802, 0.6602252917735248};
    }
    return {a1200 ? 32000.0 : 4900.0, 3275.0, 0.652356512270084};
}

// Radians per second, used as exp(-k / rate): the coupling capacitors' corner.
double highPassConstant(BoardModel model) {
    return model == BoardModel::A1200 ? 33.42245989304813 : 32.21784417517486;
}

double referenceFrequency(int32_t sampleRate) {
    // Example: at 48 kHz this gives 0.4 × 48000 = 19200 Hz, and at 96 kHz the cap gives 20000 Hz,
    // keeping the reference below Nyquist.
    return std::min(0.4 * sampleRate, 20000.0);
}

// The zero q of (1 + q z^-1) / (1 + q) whose magnitude at w is `ratio`; the
// root inside [0, 1) when there is one.
double placeZero(double ratio, double w) {
    // Squaring |1 + q e^-jw| / (1 + q) = ratio gives (1-a)q² + (2cos w - 2a)q + (1-a) = 0. Its two
    // roots multiply to 1, so at most one lies inside the unit circle.
    const double a = ratio * ratio;
    const double lin = 2.0 * std::cos(w) - 2.0 * a;
    const double quad = 1.0 - a;
    if (std::abs(quad) < 1e-12) return 0.0;  // the pole part already matches
    // A negative discriminant is clamped to zero, which yields the nearest real value -lin / (2
    // quad) instead of NaN.
    const double s = std::sqrt(std::max(0.0, lin * lin - 4.0 * quad * quad));
    const double q = (-lin - s) / (2.0 * quad);
    return (q >= 0.0 && q < 1.0) ? q : (-lin + s) / (2.0 * quad);
}

OnePoleLowPass onePole(double corner, double rate, double w, double fRef) {
    // The pole sits at exp(-2π·corner/rate), and g = 1 - p gives unit gain at DC.
    const double p = std::exp(-2.0 * kPi * corner / rate);
    const double g = 1.0 - p;
    const double analogue = 1.0 / std::sqrt(1.0 + (fRef / corner) * (fRef / corner));
    const double digital = g / std::sqrt(1.0 - 2.0 * p * std::cos(w) + p * p);
    const double q = placeZero(analogue / digital, w);
    // Dividing by (1 + q) keeps (b0 + b1) / (1 - p) = 1, so the added zero leaves the DC gain
    // unchanged.
    return {g / (1.0 + q), g * q / (1.0 + q), p};
}

LedLowPass twoPole(double corner, double quality, double rate, double w, double fRef) {
    // The pole pair's radius comes from the damping corner / (2Q) and its angle from the damped
    // frequency. g is the denominator at z = 1, which again makes the DC gain 1.
    const double radius = std::exp(-2.0 * kPi * corner / (2.0 * quality) / rate);
    const double angle = 2.0 * kPi * corner * std::sqrt(1.0 - 1.0 / (4.0 * quality * quality)) / rate;
    const double c = -2.0 * radius * std::cos(angle);
    const double d = radius * radius;
    const double g = 1.0 + c + d;
    const double m = fRef / corner;
    // This is the analogue two-pole magnitude at fRef, with m as fRef over the corner.
    const double analogue = 1.0 / std::sqrt((1.0 - m * m) * (1.0 - m * m) + (m / quality) * (m / quality));
    // Evaluates 1 + c e^-jw + d e^-2jw to get the digital filter's gain at the reference.
    const double re = 1.0 + c * std::cos(w) + d * std::cos(2.0 * w);
    const double im = c * std::sin(w) + d * std::sin(2.0 * w);
    const double digital = g / std::sqrt(re * re + im * im);
    const double q = placeZero(analogue / digital, w);
    return {g / (1.0 + q), g * q / (1.0 + q), c, d};
}

void flushTiny(double& v) {
    if (std::abs(v) < 1e-300) v = 0.0;
}

}  // namespace

void OutputStage::setup(int32_t sampleRate, BoardModel boardModel, Voicing voicing) {
    const double rate = sampleRate;
    const double fRef = referenceFrequency(sampleRate);
    const double w = 2.0 * kPi * fRef / rate;
    const Corners corners = cornersOf(boardModel, voicing);
    lowPass = onePole(corners.lowPass, rate, w, fRef);
    led = twoPole(corners.led, corners.ledQ, rate, w, fRef);
    // The DC blocker's coefficient comes from exp(-k / rate); a higher rate brings it closer to 1.
    highPass = {std::exp(-highPassConstant(boardModel) / rate)};
    model = boardModel;
    // The old history belongs to different coefficients, so every state restarts from zero.
    for (int c = 0; c < 2; ++c) {
        lowPassState[c] = {};
        ledState[c] = {};
        highPassState[c] = {};
    }
}

void OutputStage::flushDenormals() {
    for (int c = 0; c < 2; ++c) {
        flushTiny(lowPassState[c].x1);
        flushTiny(lowPassState[c].y1);
        flushTiny(ledState[c].x1);
        flushTiny(ledState[c].y1);
        flushTiny(ledState[c].y2);
        flushTiny(highPassState[c].x1);
        flushTiny(highPassState[c].y1);
    }
}

bool OutputStage::idle() const {
    for (int c = 0; c < 2; ++c) {
        const LedLowPass::State& l = ledState[c];
        if (lowPassState[c].x1 != 0.0 || lowPassState[c].y1 != 0.0 || l.x1 != 0.0 || l.y1 != 0.0 ||
            l.y2 != 0.0 || highPassState[c].x1 != 0.0 || highPassState[c].y1 != 0.0) {
            return false;
        }
    }
    return true;
}

}  // namespace vk77
