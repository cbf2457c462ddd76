// A band-limited step accumulator: level changes go in as steps at sub-sample
// times and come out smoothed, 16 output samples late, without aliasing.
#pragma once

#include <array>
#include <cstdint>

namespace vk77 {

constexpr int kBlepTaps = 32;              // output samples a step spreads over
constexpr int kBlepPhases = 64;            // table points per output sample
constexpr int kBlepDelay = kBlepTaps / 2;  // output samples from a step to its centre
constexpr int kBlepSpan = 64;              // output samples between two slides of the pending window

// The band-limited unit step: 0 at index 0, 0.5 at the centre (index 1,024),
// 1 at index 2,048, with the windowed sinc's ripple around the centre.
extern const std::array<double, kBlepTaps * kBlepPhases + 1> kShS;

struct BlepOut {
    // Residues still to add, one per coming output sample. Rather than wrap
    // around, the window slides back to its start every kBlepSpan samples, so a
    // step always adds its taps to one contiguous run of slots.
    std::array<double, kBlepSpan + kBlepTaps> pending{};
    uint32_t pos = 0;  // the present output sample's slot in `pending`
    double dc = 0.0;   // running level: the sum of every step taken

    struct Placed {
        uint32_t pos;
        double level;
    };

    // Inserts a step of `height` that happened `fraction` output samples ago.
    Placed step(double height, double fraction);

    double next() {
        const double out = dc + pending[pos];
        pending[pos] = 0.0;
        if (++pos == kBlepSpan) slide();
        return out;
    }

private:
    // Moves the pending taps back to the window's start; every slot before
    // `pos` has been read and zeroed, so only the taps past the span move.
    void slide();
};

}  // namespace vk77
