// An undoable edit of the document's song: an ordered list of changes, each
// one piece of the song before and after.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "song/Command.h"
#include "song/Module.h"

namespace vk77 {

// Immutable and shared, so a step moving between the histories never copies sample bytes.
using SharedBytes = std::shared_ptr<const std::vector<int8_t>>;

// One piece of the song before and after an edit; only the fields of `kind` mean anything.
struct Change {
    CommandKind kind = CommandKind::Cell;
    int index = 0;  // pattern of a cell, order position, or 0-based slot
    int row = 0;
    int track = 0;
    Note noteBefore, noteAfter;
    int valueBefore = 0, valueAfter = 0;  // order entry, song length or slice-keys slot
    SampleHdr headerBefore, headerAfter;
    SharedBytes dataBefore, dataAfter;  // the slot's chip bytes
    SharedBytes lowBefore, lowAfter;    // its chipLo bytes; null or empty without a low part
    std::string nameBefore, nameAfter;
    std::shared_ptr<const SliceSet> slicesBefore, slicesAfter;
    std::shared_ptr<const SynthIns> synthBefore, synthAfter;
};

struct Step {
    std::vector<Change> changes;  // in recorded order
    uint64_t weight = 0;          // bytes counted against the history's budget

    // Appends a change and counts what it keeps alive into the weight.
    void add(Change&& change);
};

}  // namespace vk77
