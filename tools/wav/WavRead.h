// RIFF WAVE files read into one channel of floats without the framework, for
// the command-line tools: integer PCM of 8 to 32 bits and IEEE float of 32 or
// 64 bits, plain or in the extensible layout. The first two channels are
// averaged and at most 67,108,864 frames read, as the plug-in's decoder does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vk77 {

struct WavAudio {
    std::vector<float> samples;  // full scale +-1
    double rate = 0.0;           // Hz, as the file states it
};

// Empty on success, else what is wrong with the bytes. A data chunk cut short
// gives the whole frames it holds; one without frames is not an error.
std::string decodeWavMono(const uint8_t* bytes, size_t size, WavAudio& out);
std::string readWavMono(const std::string& path, WavAudio& out);

}  // namespace vk77
