// Synthetic drum loops with known hit positions, for measuring onset picking:
// kick, snare and hi-hat on a sixteenth grid, optionally over a bass line.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

namespace vk77::drums {

constexpr double kC3Rate = 3546895.0 / 214;  // Hz, a sample played at C-3

struct Loop {
    std::vector<int8_t> bytes;
    std::vector<int32_t> hits;  // byte positions of every step that sounds, ascending
};

// One bar of sixteenths: which voices play at each step.
struct Step {
    bool kick, snare, hat;
};

inline const std::vector<Step>& pattern() {
    static const std::vector<Step> bar = [] {
        std::vector<Step> steps(16, Step{false, false, false});
        for (const int k : {0, 3, 8, 10}) steps[size_t(k)].kick = true;
        for (const int k : {4, 12}) steps[size_t(k)].snare = true;
        for (int k = 0; k < 16; k += 2) steps[size_t(k)].hat = true;
        steps[15].hat = true;
        return steps;
    }();
    return bar;
}

inline void addKick(std::vector<double>& mix, size_t at, double rate) {
    double phase = 0.0;
    for (size_t n = 0; at + n < mix.size() && n < size_t(0.5 * rate); ++n) {
        const double t = double(n) / rate;
        const double hz = 50.0 + 110.0 * std::exp(-t / 0.03);
        phase += 2.0 * std::numbers::pi * hz / rate;
        mix[at + n] += 0.8 * std::exp(-t / 0.15) * std::sin(phase);
    }
}

inline void addSnare(std::vector<double>& mix, size_t at, double rate, std::mt19937& random) {
    std::uniform_real_distribution<double> noise(-1.0, 1.0);
    for (size_t n = 0; at + n < mix.size() && n < size_t(0.3 * rate); ++n) {
        const double t = double(n) / rate;
        const double tone = std::sin(2.0 * std::numbers::pi * 190.0 * t) * std::exp(-t / 0.04);
        mix[at + n] += 0.5 * (noise(random) * std::exp(-t / 0.07) + 0.6 * tone);
    }
}

inline void addHat(std::vector<double>& mix, size_t at, double rate, std::mt19937& random) {
    std::uniform_real_distribution<double> noise(-1.0, 1.0);
    double previous = 0.0;
    for (size_t n = 0; at + n < mix.size() && n < size_t(0.08 * rate); ++n) {
        const double white = noise(random);
        mix[at + n] += 0.12 * (white - previous) * std::exp(-double(n) / rate / 0.015);
        previous = white;
    }
}

enum class Bass { none, sine, saw };

// A bass riff in eighths whose notes glide into each other without attacks of
// their own: a pure tone, or a sawtooth of eight harmonics as a synth's filter leaves it.
inline void addBass(std::vector<double>& mix, double rate, double bpm, Bass bass) {
    const double notes[] = {55.0, 55.0, 82.4, 55.0, 73.4, 73.4, 65.4, 49.0};
    const double eighth = 30.0 / bpm;
    double phase = 0.0, hz = notes[0];
    for (size_t n = 0; n < mix.size(); ++n) {
        const double t = double(n) / rate;
        const double target = notes[size_t(t / eighth) % 8];
        hz += (target - hz) * 0.002;
        phase = std::fmod(phase + hz / rate, 1.0);
        const int harmonics = bass == Bass::sine ? 1 : 8;
        double y = 0.0;
        for (int k = 1; k <= harmonics; ++k)
            y -= std::sin(2.0 * std::numbers::pi * k * phase) / k * (2.0 / std::numbers::pi);
        mix[n] += 0.3 * y;
    }
}

inline Loop makeLoop(double bpm, Bass bass, int bars = 2, double rate = kC3Rate, uint32_t seed = 1) {
    std::mt19937 random(seed);
    const double sixteenth = 15.0 / bpm;
    Loop loop;
    std::vector<double> mix(size_t(bars * 16 * sixteenth * rate), 0.0);
    if (bass != Bass::none) addBass(mix, rate, bpm, bass);
    for (int step = 0; step < bars * 16; ++step) {
        const Step& s = pattern()[size_t(step % 16)];
        const auto at = size_t(std::round(step * sixteenth * rate));
        if (s.kick) addKick(mix, at, rate);
        if (s.snare) addSnare(mix, at, rate, random);
        if (s.hat) addHat(mix, at, rate, random);
        if (s.kick || s.snare || s.hat) loop.hits.push_back(int32_t(at));
    }
    for (const double y : mix) loop.bytes.push_back(int8_t(std::clamp(std::round(y * 127.0), -128.0, 127.0)));
    return loop;
}

struct Score {
    int truePositives = 0;
    int found = 0;
    int expected = 0;
    double precision() const { return found ? double(truePositives) / found : 1.0; }
    double recall() const { return expected ? double(truePositives) / expected : 1.0; }
};

// Each hit matches at most one onset within `tolerance` bytes, greedily in position order.
template <class Onsets>
Score score(const Onsets& onsets, const std::vector<int32_t>& hits, int32_t tolerance) {
    Score s;
    s.found = int(onsets.size());
    s.expected = int(hits.size());
    size_t next = 0;
    for (const auto& onset : onsets) {
        while (next < hits.size() && hits[next] < onset.position - tolerance) ++next;
        if (next < hits.size() && std::abs(hits[next] - onset.position) <= tolerance) {
            ++s.truePositives;
            ++next;
        }
    }
    return s;
}

}  // namespace vk77::drums
