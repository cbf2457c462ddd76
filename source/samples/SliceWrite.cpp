/*
 * Works out how many rows a sample spans and spreads its slices over those rows. The caller's
 * place callback decides whether each row is written, and offsetCell builds the cell it writes.
 */
#include "samples/SliceWrite.h"

#include <algorithm>
#include <cmath>

#include "chip/Paula.h"
#include "samples/Slicing.h"

namespace vk77 {

namespace {

constexpr double kDefaultBpm = 125.0;
constexpr double kDefaultLpb = 4.0;
constexpr uint8_t kSampleOffset = 9;

double finiteOr(double value, double fallback) {
    return std::isfinite(value) ? value : fallback;
}

}  // namespace

int sliceWriteRows(std::optional<double> rows, double bpm, double lpb, int period, int32_t length) {
    if (rows) return std::isnan(*rows) ? 1 : int(std::clamp(std::round(*rows), 1.0, double(kRows)));
    const double beatsPerMinute = std::clamp(finiteOr(bpm, kDefaultBpm), 20.0, 999.0);
    const int linesPerBeat = int(std::clamp(std::round(finiteOr(lpb, kDefaultLpb)), 1.0, 32.0));
    // One byte plays every `period` clock ticks, so period x length / clock is the sample's
    // duration in seconds.
    const double seconds = double(period) * length / double(kPalClock);
    const double beats = std::round(seconds * beatsPerMinute / 60.0);
    // Rounded whole beats times lpb: 2 s at 120 bpm is 4 beats, which is 16 rows at lpb 4; zero
    // beats still gives one beat.
    return int(std::clamp(linesPerBeat * beats, double(linesPerBeat), double(kRows)));
}

SliceLayout layoutSlices(const SliceSet& set, int32_t length, int rows, int firstRow,
                         const PlaceSlice& place) {
    SliceLayout layout;
    if (length <= 0) return layout;
    std::array<bool, kRows> taken{};
    for (int i = 0; i < set.startCount; ++i) {
        const int32_t start = set.starts[size_t(i)];
        // Start 500 of 1000 over 16 rows gives offset 8, so row firstRow + 8; a start in the last
        // half row rounds to offset 16 and is dropped.
        const auto offset = int64_t(std::round(double(start) / length * rows));
        const int64_t row = firstRow + offset;
        if (offset >= rows || (row < kRows && taken[size_t(row)])) {
            layout.dropped.push_back(i);
        } else if (row >= kRows) {
            layout.beyond.push_back(i);
        } else if (const SliceCell cell{i, int(row), start}; place(cell)) {
            taken[size_t(row)] = true;
            layout.cells.push_back(cell);
        }
    }
    return layout;
}

Note offsetCell(int period, int slot, int32_t start) {
    Note note;
    note.period = uint16_t(period);
    note.sample = uint8_t(slot);
    if (start >= kOffsetStep) {
        note.cmd = kSampleOffset;
        // The step rounds down: start 1000 gives param 3, so playback begins at 768.
        note.param = uint8_t(start / kOffsetStep);
    }
    return note;
}

}  // namespace vk77
