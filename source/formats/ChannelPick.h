// The user's choice of source channels for the four tracks, and the MOD
// picker that rebuilds a multi-channel MOD image as a four-track one.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "song/Module.h"

namespace vk77 {

struct ChannelPick {
    struct Track {
        int32_t a = -1;  // the source channel the track takes, -1 none
        int32_t b = -1;  // a second channel folded in where `a` is empty, -1 none
    };
    // Tracks 1..4 take channels 0..3.
    std::array<Track, kTracks> tracks{{{0, -1}, {1, -1}, {2, -1}, {3, -1}}};
};

// Every channel below `channels`, and a second channel only beside a first
// one that differs from it. A negative first channel is none.
bool validPick(const ChannelPick& pick, int channels);

// A standard four-track MOD image of `data`'s chosen channels, with the
// source's effect quirks repaired. Empty on success, else the message;
// `conflicts` (when given) counts rows where both of a track's channels were busy.
std::string pickChannels(const uint8_t* data, size_t size, const ChannelPick& pick, std::vector<uint8_t>& out,
                         int* conflicts = nullptr);

}  // namespace vk77
