// One slot's sample as the edits and the slicer work on it: header, 8-bit
// bytes and the low plane of a 14-bit sample.
#pragma once

#include <cstdint>
#include <vector>

#include "song/Module.h"

namespace vk77 {

struct SlotSample {
    SampleHdr header;
    std::vector<int8_t> data;  // header.length bytes
    std::vector<int8_t> low;   // as long as data for a 14-bit sample; empty for an 8-bit one
};

// The sample of slot `slot` (0-based); the low plane only when the slot is 14-bit.
SlotSample readSlot(const Module& song, int slot);

// A low plane counts only when one of its bytes is non-zero.
bool hasLowPart(const std::vector<int8_t>& low);

}  // namespace vk77
