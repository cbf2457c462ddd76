/*
 * Reduces a clamped byte range to a bounded number of buckets and reports each bucket's lowest and
 * highest byte as a pair.
 */
#include "samples/SamplePeaks.h"

#include <algorithm>
#include <cmath>

namespace vk77 {

namespace {

// Two independent reductions with no early exit, so the compiler scans wide.
void lowestAndHighest(const int8_t* bytes, int64_t count, int8_t& lowest, int8_t& highest) {
    // Starts from the opposite extremes, so a one-byte bucket reports that byte twice.
    int8_t lo = 127, hi = -128;
    for (int64_t i = 0; i < count; ++i) {
        lo = std::min(lo, bytes[i]);
        hi = std::max(hi, bytes[i]);
    }
    lowest = lo;
    highest = hi;
}

}  // namespace

SamplePeaks samplePeaks(const int8_t* data, int32_t length, int buckets, double from, double to) {
    SamplePeaks peaks;
    if (data == nullptr) length = 0;
    // A null data pointer makes the length 0, so to becomes 0 as well; a fractional to is
    // truncated.
    peaks.to = std::isfinite(to) && to >= 0 && to <= length ? int32_t(to) : length;
    peaks.from = std::isnan(from) ? 0 : int32_t(std::clamp(from, 0.0, double(peaks.to)));
    if (buckets <= 0) return peaks;
    const int64_t k = std::min(buckets, kMaxPeakBuckets);
    peaks.pairs.assign(size_t(2 * k), 0);
    const int64_t span = peaks.to - peaks.from;
    if (span == 0) return peaks;
    for (int64_t m = 0; m < k; ++m) {
        // Integer division spreads span over k buckets. When span is below k, end is raised to
        // begin + 1, so buckets repeat bytes: span 3 over 4 buckets gives [0,1), [0,1), [1,2),
        // [2,3).
        const int64_t begin = span * m / k;
        const int64_t end = std::min(span, std::max(span * (m + 1) / k, begin + 1));
        lowestAndHighest(data + peaks.from + begin, end - begin, peaks.pairs[size_t(2 * m)],
                         peaks.pairs[size_t(2 * m + 1)]);
    }
    return peaks;
}

}  // namespace vk77
