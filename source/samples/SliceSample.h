// A slice as a sample of its own, and the slots that can take one.
#pragma once

#include <string>
#include <vector>

#include "samples/SlotSample.h"
#include "song/Module.h"

namespace vk77 {

// Slice `index` of `slot`: two silent bytes, then the slice's bytes in both
// planes, even and at most 131,070 bytes, named after the slot and the slice
// number ("amen break.01"), with the slot's finetune and volume and no loop.
SlotSample sliceSample(const SlotSample& slot, const SliceSet& set, int index);

// The slot (0-based) other than `source` that already holds exactly `sample`, or -1.
int slotHolding(const Module& song, int source, const SlotSample& sample);

// The slots (0-based, ascending) that can take a new sample: empty, not a
// synth instrument, not `source`.
std::vector<int> freeSlots(const Module& song, int source);

// The slots that the slices of `source` go to, one free slot per slice, or the
// reason they cannot: fewer than two slices, or too few free slots.
std::string slotsForSlices(const Module& song, int source, std::vector<int>& slots);

}  // namespace vk77
