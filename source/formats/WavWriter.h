// Writes interleaved float audio as a RIFF WAVE file, 16-bit PCM or 32-bit
// float, either at once or as it is made.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace vk77 {

enum class WavFormat { Pcm16, Float32 };

// A WAV file written as its audio arrives, so that a long render needs no
// more memory than one piece of it; the header's sizes are set on close.
class WavStream {
public:
    // Empty on success, else the message.
    std::string open(const std::string& path, int channels, int sampleRate, WavFormat format);
    // Appends `count` samples: whole frames, interleaved.
    void write(const float* interleaved, size_t count);
    // Sets the sizes and closes the file; empty on success, else the message.
    std::string close();
    // The most frames a file of this layout can hold.
    static uint64_t maxFrames(int channels, WavFormat format);

private:
    std::unique_ptr<FILE, int (*)(FILE*)> file_{nullptr, &std::fclose};
    std::string path_;
    WavFormat format_ = WavFormat::Pcm16;
    uint64_t dataBytes_ = 0;
    bool failed_ = false;
    std::vector<int16_t> pcm_;  // one piece, converted
};

// Frames are interleaved, `channels` samples each. Returns an error message,
// empty on success.
std::string writeWav(const std::string& path, const std::vector<float>& interleaved, int channels,
                     int sampleRate, WavFormat format);

}  // namespace vk77
