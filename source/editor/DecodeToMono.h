// Audio files (WAV, AIFF, FLAC, Ogg Vorbis) decoded by the framework into
// one channel of floats, ready for conversion to an Amiga sample.
#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace vk77 {

// At most this many frames are read from a file.
constexpr juce::int64 kMaxDecodedFrames = 67108864;

// The first two channels averaged, integer data scaled to -1..1; `sampleRate`
// is the file's rate (Hz). False when no format opens the file; a file
// without frames gives true and no samples.
bool decodeToMono(const juce::File& file, std::vector<float>& samples, double& sampleRate);

}  // namespace vk77
