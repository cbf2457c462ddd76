/*
 * Derives slice starts from a set's markers and implements the marker edits. sliceStart clamps
 * each marker, then snaps it down to a 9xx step when the grid is on or to a nearby zero crossing
 * when zero is on. deriveStarts sorts and deduplicates the results. The edits change only marks; a
 * slice named by index leads back to its markers through markersOfSlice, so every marker that
 * derives that start moves or goes with it.
 */
#include "samples/Slicing.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace vk77 {

namespace {

constexpr int32_t kSearchBefore = 64;  // bytes a start may move back to a crossing
constexpr int32_t kSearchAfter = 16;   // bytes it may move forward

bool oppositeSigns(int8_t a, int8_t b) {
    // Zero has neither sign, so a crossing through a zero byte is found by the zero itself.
    return (a < 0 && b > 0) || (a > 0 && b < 0);
}

int32_t lastStart(int32_t length) {
    // A start always leaves at least two bytes to play; samples under three bytes start only at 0.
    return length < 3 ? 0 : length - 2;
}

bool isSlice(const SliceSet& set, double index) {
    // A fractional index passes and is truncated when used: 1.5 names slice 1.
    return std::isfinite(index) && index >= 0 && index < set.startCount;
}

// The markers (their indices in `marks`) that derive the start of slice `index`.
std::vector<int> markersOfSlice(const SliceSet& set, const int8_t* data, int32_t length, double index) {
    const int32_t start = set.starts[size_t(index)];
    std::vector<int> found;
    for (int k = 0; k < set.markCount; ++k)
        if (sliceStart(set, data, length, set.marks[size_t(k)]) == start) found.push_back(k);
    return found;
}

// A rounded position, or -1 for one that is not a number.
double roundedPosition(double at) {
    return std::isfinite(at) ? std::round(at) : -1.0;
}

}  // namespace

int32_t nearestZeroCrossing(const int8_t* data, int32_t length, int32_t at) {
    const int32_t lowest = at - kSearchBefore;
    int32_t best = at;
    int32_t bestDistance = -1;
    const auto consider = [&](int32_t candidate) {
        const int32_t distance = std::abs(candidate - at);
        // The quieter byte k - 1 can lie one byte before the window; such candidates are refused
        // here.
        if (candidate < lowest) return;
        if (bestDistance < 0 || distance < bestDistance || (distance == bestDistance && candidate < best)) {
            best = candidate;
            bestDistance = distance;
        }
    };
    // A sign change counts at the quieter of its two bytes, where a cut clicks least.
    for (int32_t k = std::max(lowest, 1); k <= std::min(at + kSearchAfter, length - 1); ++k) {
        // k starts at 1 so that data[k - 1] stays inside the sample. With at 100, -3 at 97 and 5
        // at 98, and no nearer crossing, 97 is the quieter byte at distance 3; a 0 at 103 ties and
        // loses to 97.
        if (data[k] == 0)
            consider(k);
        else if (oppositeSigns(data[k - 1], data[k]))
            consider(std::abs(int(data[k - 1])) < std::abs(int(data[k])) ? k - 1 : k);
    }
    // bestDistance stays -1 when nothing was found, and `at` itself comes back.
    return best;
}

int32_t sliceStart(const SliceSet& set, const int8_t* data, int32_t length, int32_t marker) {
    const int32_t last = lastStart(length);
    if (marker <= 0) return 0;
    int32_t at = std::min(marker, last);
    // The grid wins over zero crossings: marker 1000 becomes 768 once its low eight bits are
    // cleared.
    if (set.grid)
        at &= ~(kOffsetStep - 1);
    else if (set.zero && length > 2 && data != nullptr)
        at = nearestZeroCrossing(data, length, at);
    // A crossing may lie up to 16 bytes after `at`, so the result is clamped to the last start
    // again.
    return std::min(at, last);
}

void deriveStarts(SliceSet& set, const int8_t* data, int32_t length) {
    const int count = std::clamp(int(set.markCount), 0, kMaxSlices);
    std::array<int32_t, kMaxSlices> starts{};
    for (int k = 0; k < count; ++k) starts[size_t(k)] = sliceStart(set, data, length, set.marks[size_t(k)]);
    // Grid markers 300, 10 and 290 give 256, 0 and 256, then 0 and 256 with startCount 2.
    std::sort(starts.begin(), starts.begin() + count);
    const auto end = std::unique(starts.begin(), starts.begin() + count);
    std::fill(end, starts.end(), 0);
    set.starts = starts;
    set.startCount = int16_t(end - starts.begin());
}

bool isAligned(const SliceSet& set) {
    if (set.markCount <= 0 || !set.grid) return false;
    return std::all_of(set.marks.begin(), set.marks.begin() + std::min(int(set.markCount), kMaxSlices),
                       [](int32_t m) { return m % kOffsetStep == 0; });
}

void settleMarkers(SliceSet& set, const int8_t* data, int32_t length) {
    const int count = std::clamp(int(set.markCount), 0, kMaxSlices);
    std::sort(set.marks.begin(), set.marks.begin() + count);
    const auto end = std::unique(set.marks.begin(), set.marks.begin() + count);
    std::fill(end, set.marks.end(), 0);
    set.markCount = int16_t(end - set.marks.begin());
    deriveStarts(set, data, length);
}

std::string addMarker(SliceSet& set, int32_t length, double at) {
    const double position = roundedPosition(at);
    // A non-finite position arrives as -1 and fails here; length - 2 is the last position allowed.
    if (position < 0 || position > length - 2) return "marker outside the sample";
    if (set.markCount >= kMaxSlices) return "64 slices at most";
    set.marks[size_t(set.markCount++)] = int32_t(position);
    return "";
}

std::string equalMarkers(SliceSet& set, int32_t length, double count) {
    if (length <= 3) return "sample too short to slice";
    const int n = std::isnan(count) ? 1 : int(std::clamp(std::round(count), 1.0, double(kMaxSlices)));
    set.marks.fill(0);
    // int64 keeps i x length from overflowing: length 1000 in 3 gives 0, 333 and 666, so the first
    // marker is always 0.
    for (int i = 0; i < n; ++i) set.marks[size_t(i)] = int32_t(int64_t(i) * length / n);
    set.markCount = int16_t(n);
    return "";
}

std::string onsetMarkers(SliceSet& set, int32_t length, const std::vector<int32_t>& positions) {
    if (length < kAutoSliceMinLength) return "sample too short to slice";
    const size_t n = std::min(positions.size(), size_t(kMaxSlices));
    set.marks.fill(0);
    // The first 64 positions are taken as given; sliceStart clamps them when the starts are
    // derived.
    std::copy_n(positions.begin(), n, set.marks.begin());
    set.markCount = int16_t(n);
    return "";
}

std::string deleteSlice(SliceSet& set, const int8_t* data, int32_t length, double index) {
    if (!isSlice(set, index)) return "no such slice";
    const std::vector<int> doomed = markersOfSlice(set, data, length, index);
    int kept = 0;
    for (int k = 0; k < set.markCount; ++k)
        if (std::find(doomed.begin(), doomed.end(), k) == doomed.end())
            set.marks[size_t(kept++)] = set.marks[size_t(k)];
    std::fill(set.marks.begin() + kept, set.marks.end(), 0);
    set.markCount = int16_t(kept);
    return "";
}

std::string nudgeSlice(SliceSet& set, const int8_t* data, int32_t length, double index, double by) {
    if (!isSlice(set, index)) return "no such slice";
    // A non-finite step moves nothing, and the clamp keeps each marker within 0..length - 2.
    const double step = std::isfinite(by) ? std::round(by) : 0.0;
    const double last = std::max(length - 2, 0);
    for (const int k : markersOfSlice(set, data, length, index)) {
        int32_t& m = set.marks[size_t(k)];
        m = int32_t(std::clamp(double(m) + step, 0.0, last));
    }
    return "";
}

std::string moveSlice(SliceSet& set, const int8_t* data, int32_t length, double index, double to) {
    if (!isSlice(set, index)) return "no such slice";
    const double position = roundedPosition(to);
    if (position < 0 || position > length - 2) return "marker outside the sample";
    // Every marker of the slice lands on one position, so they stay merged as one slice.
    for (const int k : markersOfSlice(set, data, length, index)) set.marks[size_t(k)] = int32_t(position);
    return "";
}

}  // namespace vk77
