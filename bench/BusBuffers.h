// The engine's output buses as a host hands them over: one buffer per channel
// of every bus, cleared before each block.
#pragma once

#include <algorithm>
#include <array>
#include <vector>

#include "engine/Engine.h"

struct BusBuffers {
    std::array<std::vector<float>, 2 * vk77::kBuses> buffers;
    std::array<float*, 2 * vk77::kBuses> channels{};

    explicit BusBuffers(int block) {
        for (size_t c = 0; c < buffers.size(); ++c) {
            buffers[c].assign(size_t(block), 0.0f);
            channels[c] = buffers[c].data();
        }
    }

    float** cleared() {
        for (std::vector<float>& b : buffers) std::fill(b.begin(), b.end(), 0.0f);
        return channels.data();
    }
};
