#include "chip/BlepOut.h"

#include <algorithm>
#include <cmath>

namespace vk77 {

namespace {

constexpr int kShSLast = kBlepTaps * kBlepPhases;

// The integral of a sinc cut off at the output Nyquist frequency, shaped by a
// four-term Blackman-Harris window over the step's 32 samples: the window keeps
// the alias rejection high while the ripple stays close to the classic 8.7%.
std::array<double, kShSLast + 1> makeShS() {
    constexpr double pi = 3.14159265358979323846;
    std::array<double, kShSLast + 1> impulse{};
    for (int j = 0; j <= kShSLast; ++j) {
        const double t = double(j - kShSLast / 2) / kBlepPhases;  // output samples from the centre
        const double sinc = t == 0.0 ? 1.0 : std::sin(pi * t) / (pi * t);
        const double u = 2.0 * pi * j / kShSLast;
        const double window =
            0.35875 - 0.48829 * std::cos(u) + 0.14128 * std::cos(2 * u) - 0.01168 * std::cos(3 * u);
        impulse[j] = sinc * window;
    }
    std::array<double, kShSLast + 1> step{};
    double sum = 0.0;
    for (int j = 1; j <= kShSLast; ++j) {
        sum += 0.5 * (impulse[j - 1] + impulse[j]);
        step[j] = sum;
    }
    for (double& s : step) s /= sum;
    return step;
}

struct Lagrange {
    double w0, w1, w2, w3;  // weights of the entries i-1, i, i+1, i+2

    explicit Lagrange(double f)
        : w0(-f * (f - 1) * (f - 2) / 6),
          w1((f + 1) * (f - 1) * (f - 2) / 2),
          w2(-f * (f + 1) * (f - 2) / 2),
          w3(f * (f + 1) * (f - 1) / 6) {}

    double at(const double* s) const { return w0 * s[-1] + w1 * s[0] + w2 * s[1] + w3 * s[2]; }
};

// kShS at x table points, clamped as the ends of the table require.
double shsClamped(double x) {
    x = std::clamp(x, 1.0, kShSLast - 1.001);
    const int i = int(x);
    return Lagrange(x - i).at(&kShS[i]);
}

// The largest table position of the first tap at which the last tap still
// interpolates inside the table.
constexpr double kLastInside = kShSLast - 1.001 - (kBlepTaps - 1) * kBlepPhases;

// kShS regrouped by phase: row j + 1 holds entry j + 64k at column k. A step
// reads all its taps at one phase, so its four interpolation points become four
// contiguous rows and the taps between the first and the last vectorise.
using PhaseRows = std::array<std::array<double, kBlepTaps>, kBlepPhases + 3>;

PhaseRows makePhaseRows() {
    PhaseRows rows{};
    for (int j = -1; j <= kBlepPhases + 1; ++j) {
        for (int k = 0; k < kBlepTaps; ++k) {
            const int i = j + k * kBlepPhases;
            rows[size_t(j + 1)][size_t(k)] = (i >= 0 && i <= kShSLast) ? kShS[size_t(i)] : 0.0;
        }
    }
    return rows;
}

}  // namespace

const std::array<double, kShSLast + 1> kShS = makeShS();

namespace {

const PhaseRows kPhaseRows = makePhaseRows();

}  // namespace

BlepOut::Placed BlepOut::step(double height, double fraction) {
    const double x0 = fraction * kBlepPhases;
    const auto clampedTap = [&](int k) { return (shsClamped(x0 + k * kBlepPhases) - 1.0) * height; };
    double* head = &pending[pos];
    const int i0 = int(x0);
    if (i0 < kBlepPhases) {
        const Lagrange w(x0 - i0);
        const double* r0 = kPhaseRows[size_t(i0)].data();
        const double* r1 = kPhaseRows[size_t(i0 + 1)].data();
        const double* r2 = kPhaseRows[size_t(i0 + 2)].data();
        const double* r3 = kPhaseRows[size_t(i0 + 3)].data();
        const auto tap = [&](int k) {
            return (w.w0 * r0[k] + w.w1 * r1[k] + w.w2 * r2[k] + w.w3 * r3[k] - 1.0) * height;
        };
        // Only the first and the last tap can reach the table's ends, and only
        // when the step lies within a table point of a whole sample.
        const bool nearWhole = x0 < 1.0 || x0 > kLastInside;
        head[0] += nearWhole ? clampedTap(0) : tap(0);
        for (int k = 1; k < kBlepTaps - 1; ++k) head[k] += tap(k);
        head[kBlepTaps - 1] += nearWhole ? clampedTap(kBlepTaps - 1) : tap(kBlepTaps - 1);
    } else {
        // More than a whole sample old: only at output rates below the byte rate.
        for (int k = 0; k < kBlepTaps; ++k) head[k] += clampedTap(k);
    }
    dc += height;
    return {pos, dc};
}

void BlepOut::slide() {
    std::copy(pending.begin() + kBlepSpan, pending.end(), pending.begin());
    std::fill(pending.begin() + kBlepSpan, pending.end(), 0.0);
    pos = 0;
}

}  // namespace vk77
