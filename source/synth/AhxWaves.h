// The synth's waveform table in the manner of the AHX replayer: every basic
// waveform in 63 filter settings, built once per process and read-only after.
#pragma once

#include <array>
#include <cstdint>

namespace vk77::ahx {

// 61 periods: 0, two octaves below ProTracker's range, then its 36 notes (C-1 at 25).
extern const std::array<uint16_t, 61> period_tab;
// One sine cycle, peak 255.
extern const std::array<int16_t, 64> vib_tab;
// The 45 wave lengths minus one, in table order (bytes).
extern const std::array<uint16_t, 45> lentab;

constexpr int kFilterSets = 63;
constexpr int kUnfilteredSet = 32;  // filter position of the unfiltered set
constexpr int kFilterLevels = 31;   // low-pass sets 1..31, high-pass sets 33..63
constexpr int kWaves = 45;          // waves in a set
constexpr int kSquareWidths = 32;

// Byte offsets within one set.
constexpr int kTriangles = 0;    // 4, 8, 16, 32, 64, 128 bytes
constexpr int kSawtooths = 252;  // the same six lengths
constexpr int kSquares = 504;    // widths 1..32, 128 bytes each
constexpr int kNoise = 4600;
constexpr int kNoiseBytes = 1920;
constexpr int kSetBytes = 6520;

// The filter coefficient of a position 1..63 other than 32 (in 1/256).
constexpr int filterCoefficient(int position) {
    return 25 + 9 * (position < kUnfilteredSet ? position - 1 : position - 33);
}

// The integrators of each filter level's state-variable filter after three
// passes over each wave (16.16 values shifted right by 8): band integrators
// first, then low, each indexed by level x 45 + wave. Starting the one kept
// pass from them gives the settled, periodic output without running in.
const std::array<int16_t, 2 * kFilterLevels * kWaves>& filterThing();

// The unfiltered square of width 0..32 (128 bytes): (64 - width) x 2 bytes of
// -128, then width x 2 of 127. Returns the end of what it wrote.
int8_t* squareWave(int8_t* out, int width);

struct Waves {
    std::array<int8_t, kFilterSets * kSetBytes> bytes{};

    // The set of filter position 1..63.
    const int8_t* set(int position) const { return bytes.data() + (position - 1) * kSetBytes; }

    void build();
};

// The process's table, built on first use (the engine's prepare asks first,
// so the audio thread only ever reads it).
const Waves& waves();

}  // namespace vk77::ahx
