// Rebuilding a sliced sample so that every hit starts on a 9xx step: silence
// is inserted before each slice up to the next multiple of 256 bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "samples/SlotSample.h"
#include "song/SliceSet.h"

namespace vk77 {

constexpr int32_t kMaxOffsetStart = 0xFF00;  // bytes: the furthest start a 9xx parameter reaches

struct SliceAlign {
    std::string message;      // empty on success
    SlotSample sample;        // the rebuilt sample, its loop moved with the audio
    SliceSet slices;          // markers on the segments' new starts, the grid on
    int32_t added = 0;        // silent bytes inserted
    std::vector<int> beyond;  // slices whose new start no 9xx parameter reaches
};

SliceAlign alignSlices(const SlotSample& sample, const SliceSet& set);

}  // namespace vk77
