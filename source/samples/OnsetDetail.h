// Helpers shared by the two stages of onset analysis.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace vk77::onsetdetail {

// A duration in samples at `rate`, rounded; bounded so that sums of a few stay in range.
inline int64_t samplesFor(double seconds, double rate) {
    return int64_t(std::clamp(std::round(seconds * rate), 0.0, double(1 << 30)));
}

// The mean over [i, j) from prefix sums of `length` + 1 entries, clipped to the
// sample; an empty interval gives 0.
inline double meanOver(const std::vector<double>& sums, int64_t i, int64_t j) {
    const auto length = int64_t(sums.size()) - 1;
    i = std::clamp<int64_t>(i, 0, length);
    j = std::clamp<int64_t>(j, 0, length);
    if (j <= i) return 0.0;
    return (sums[size_t(j)] - sums[size_t(i)]) / double(j - i);
}

inline double rmsOver(const std::vector<double>& energy, int64_t i, int64_t j) {
    return std::sqrt(std::max(0.0, meanOver(energy, i, j)));
}

}  // namespace vk77::onsetdetail
