// Audio turned into a wavetable for a synth instrument: single-cycle waves
// taken from evenly spaced windows of the audio, as one 8-bit sample.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vk77 {

struct WaveTable {
    std::vector<int8_t> bytes;  // `waves` x `waveBytes`
    int waves = 0;
    int waveBytes = 0;
};

// `frames` mono samples, 2 or more. Up to 4,096 frames give one wave of the
// whole audio; longer audio one wave per 2,048 frames, at most 255 (so the
// table fits a slot), spread over the whole audio when it is longer.
WaveTable wavetableFromAudio(const float* samples, size_t frames);

}  // namespace vk77
