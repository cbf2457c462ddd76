// The four stereo output buses: each track routed into them by its Route,
// Mute, Solo and Out_Mode, panned by the bus's Pan_Mode and Board/Stereo, and
// each bus run through its own model of the board's output stage.
#pragma once

#include <array>
#include <cstdint>

#include "chip/OutputStage.h"
#include "engine/Params.h"

namespace vk77 {

class BusMixer {
public:
    // The output stages for the board at this rate.
    void prepare(int32_t sampleRate, BoardModel model, Voicing voicing);
    // The track gains from the parameters, once per call.
    void route(const Params& params);
    // Adds `n` samples of the four tracks into every bus at outputs[2 x bus +
    // channel] + `from`, then runs the bus's output stage over them.
    void process(const std::array<const float*, kTracks>& tracks, int n, float* const* outputs, int from,
                 bool led);
    // End of a call: the stages' filter states leave the denormal range.
    void flushDenormals();

private:
    struct Gains {
        std::array<float, kTracks> left{};  // gain of each track
        std::array<float, kTracks> right{};
        bool any = false;  // some track reaches the bus
    };

    std::array<Gains, kBuses> gains_{};
    std::array<OutputStage, kBuses> stages_{};
};

}  // namespace vk77
