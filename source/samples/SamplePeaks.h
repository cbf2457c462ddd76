// The waveform overview of a byte range: the lowest and highest byte per bucket.
#pragma once

#include <cstdint>
#include <vector>

namespace vk77 {

constexpr int kMaxPeakBuckets = 4096;

struct SamplePeaks {
    int32_t from = 0;  // the range after clamping
    int32_t to = 0;
    std::vector<int8_t> pairs;  // (minimum, maximum) per bucket
};

// min(buckets, kMaxPeakBuckets) buckets over [from, to) of the `length` bytes
// of `data`: a `to` that is negative, above the length or not finite means the
// length, `from` is clamped to 0..to. Every bucket holds at least one byte;
// an empty range gives (0, 0) pairs and a bucket count of 0 or less no pairs.
SamplePeaks samplePeaks(const int8_t* data, int32_t length, int buckets, double from, double to);

}  // namespace vk77
