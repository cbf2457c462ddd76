// Slice starts derived from a slot's markers, snapped to 9xx steps or zero
// crossings, and the marker edits of the slicer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "song/SliceSet.h"

namespace vk77 {

constexpr int32_t kOffsetStep = 256;         // bytes per step of the sample-offset command 9xx
constexpr int32_t kAutoSliceMinLength = 64;  // bytes; shorter samples are not analysed for hits

// Recomputes startCount and starts from the markers of `set`; `data` is the
// slot's 8-bit sample of `length` bytes and may be null (no zero-crossing search).
void deriveStarts(SliceSet& set, const int8_t* data, int32_t length);

// The start that one marker derives, as deriveStarts computes it for each.
int32_t sliceStart(const SliceSet& set, const int8_t* data, int32_t length, int32_t marker);

// The zero crossing nearest to `at` within 64 bytes before and 16 after, the
// lower on a tie; `at` itself when there is none.
int32_t nearestZeroCrossing(const int8_t* data, int32_t length, int32_t at);

// Every hit lies on a 9xx step: markers, the grid on, every marker a multiple of 256.
bool isAligned(const SliceSet& set);

// Sorts the markers, drops duplicates, keeps at most 64 and derives the starts.
void settleMarkers(SliceSet& set, const int8_t* data, int32_t length);

// The marker edits. Each returns a message, empty on success, and leaves `set`
// as it was on a failure; the caller settles the markers afterwards. Positions
// and counts are rounded; a non-finite `at` or `to` lies outside the sample and
// a non-finite index names no slice.
std::string addMarker(SliceSet& set, int32_t length, double at);
std::string equalMarkers(SliceSet& set, int32_t length, double count);
std::string onsetMarkers(SliceSet& set, int32_t length, const std::vector<int32_t>& positions);
std::string deleteSlice(SliceSet& set, const int8_t* data, int32_t length, double index);
std::string nudgeSlice(SliceSet& set, const int8_t* data, int32_t length, double index, double by);
std::string moveSlice(SliceSet& set, const int8_t* data, int32_t length, double index, double to);

}  // namespace vk77
