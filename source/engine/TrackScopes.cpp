/*
 * Keeps, for each track, a running peak and a ring of int8 scope points taken every kScopeStride
 * samples of the whole stream. process accepts blocks of any length and keeps the point spacing
 * across them through samples_. publish copies out the peaks and rotates each ring so the oldest
 * point comes first; only the peaks are cleared.
 */
#include "engine/TrackScopes.h"

#include <algorithm>
#include <cmath>

namespace vk77 {

void TrackScopes::reset() {
    scope_ = {};
    peaks_ = {};
}

void TrackScopes::process(const std::array<const float*, kTracks>& tracks, int n) {
    for (int t = 0; t < kTracks; ++t) {
        const float* x = tracks[size_t(t)];
        float peak = peaks_[size_t(t)];
        for (int i = 0; i < n; ++i) peak = std::max(peak, std::abs(x[i]));
        peaks_[size_t(t)] = peak;
        // Scope points fall on every 8th sample of the whole stream, whatever the stretches.
        std::array<int8_t, kScopePoints>& ring = scope_[size_t(t)];
        // The loop starts at the first index whose absolute sample is a multiple of the stride,
        // which must be a power of two. Example: samples_ = 13 gives -13 & 7 = 3, so sample 16 is
        // the first point.
        for (int64_t i = -samples_ & (kScopeStride - 1); i < n; i += kScopeStride) {
            const int64_t point = (samples_ + i) / kScopeStride;
            ring[size_t(point & (kScopePoints - 1))] = int8_t(std::clamp(x[i] * 127.0f, -127.0f, 127.0f));
        }
    }
    samples_ += n;
}

void TrackScopes::publish(Meters& m) {
    m.peaks = peaks_;
    peaks_.fill(0.0f);
    // The slot the next point will fill holds the oldest point, so the two copies start the output
    // there.
    const auto next = size_t(((samples_ + kScopeStride - 1) / kScopeStride) & (kScopePoints - 1));
    for (int t = 0; t < kTracks; ++t) {
        const std::array<int8_t, kScopePoints>& ring = scope_[size_t(t)];
        std::array<int8_t, kScopePoints>& out = m.scope[size_t(t)];
        std::copy(ring.begin() + long(next), ring.end(), out.begin());
        std::copy(ring.begin(), ring.begin() + long(next), out.end() - long(next));
    }
}

}  // namespace vk77
