// What the window shows of each track: its peak since the last publication
// and a scope of every 8th sample of the last 1,024.
#pragma once

#include <array>
#include <cstdint>

#include "engine/Meters.h"
#include "song/Module.h"

namespace vk77 {

constexpr int kScopeStride = 8;  // samples per scope point

class TrackScopes {
public:
    void reset();
    // The tracks' next `n` samples.
    void process(const std::array<const float*, kTracks>& tracks, int n);
    // Fills the meters' peaks (and starts the next peaks afresh) and scopes, oldest point first.
    void publish(Meters& m);

private:
    std::array<std::array<int8_t, kScopePoints>, kTracks> scope_{};  // a ring of scope points per track
    int64_t samples_ = 0;                                            // samples the scopes have seen
    std::array<float, kTracks> peaks_{};
};

}  // namespace vk77
