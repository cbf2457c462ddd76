// Test sources for the sample converter: sines, sweeps and noise as mono floats.
#pragma once

#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

namespace vk77::signals {

inline std::vector<float> sine(double hz, double rate, size_t count, double amplitude = 0.5) {
    std::vector<float> out(count);
    for (size_t n = 0; n < count; ++n)
        out[n] = float(amplitude * std::sin(2.0 * std::numbers::pi * hz * double(n) / rate));
    return out;
}

// Phase of a logarithmic sweep from f0 to f1 Hz over `seconds`, at time t seconds.
inline double sweepPhase(double f0, double f1, double seconds, double t) {
    const double k = std::log(f1 / f0) / seconds;
    return 2.0 * std::numbers::pi * f0 * (std::exp(k * t) - 1.0) / k;
}

inline double sweepFrequency(double f0, double f1, double seconds, double t) {
    return f0 * std::exp(std::log(f1 / f0) * t / seconds);
}

inline std::vector<float> logSweep(double f0, double f1, double seconds, double rate,
                                   double amplitude = 0.5) {
    std::vector<float> out(size_t(seconds * rate));
    for (size_t n = 0; n < out.size(); ++n)
        out[n] = float(amplitude * std::sin(sweepPhase(f0, f1, seconds, double(n) / rate)));
    return out;
}

inline std::vector<float> noise(size_t count, uint32_t seed, double amplitude = 0.5) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> uniform(-amplitude, amplitude);
    std::vector<float> out(count);
    for (float& s : out) s = float(uniform(random));
    return out;
}

}  // namespace vk77::signals
