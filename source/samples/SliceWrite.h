// Laying a slot's slices out in pattern rows, as note-plus-9xx cells placed
// where each slice falls in time.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "song/Module.h"

namespace vk77 {

// The rows the slices spread over: `rows` when given (a NaN one counts as 1),
// else the beats the sample lasts at `period`, bpm and lines per beat, in
// whole beats of lpb rows, at least one beat and at most 64 rows.
int sliceWriteRows(std::optional<double> rows, double bpm, double lpb, int period, int32_t length);

struct SliceCell {
    int slice = 0;
    int row = 0;        // pattern row 0..63
    int32_t start = 0;  // bytes
};

struct SliceLayout {
    std::vector<SliceCell> cells;  // placed, in slice order, one per row at most
    std::vector<int> dropped;      // slices that fall on the end or on a row written before them
    std::vector<int> beyond;       // slices below the pattern's last row
};

// Says whether a slice was written into its row; a row stays open to later
// slices when its slice could not be written.
using PlaceSlice = std::function<bool(const SliceCell&)>;

// Slice i goes to row firstRow + round(start / length x rows), in slice order.
SliceLayout layoutSlices(const SliceSet& set, int32_t length, int rows, int firstRow,
                         const PlaceSlice& place);

// The cell that plays a slice from `slot` (1-based) through 9xx: the note, the
// slot, and 9 with the start's 256-byte step when the start is past the first step.
Note offsetCell(int period, int slot, int32_t start);

}  // namespace vk77
