#include "editor/DecodeToMono.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <memory>

namespace vk77 {
namespace {

constexpr int kBlockFrames = 65536;

// The frames to read: the reader's count, within the limit. Uncompressed data
// (WAV, AIFF) cut short, or written by a recorder that never filled in its
// length, holds no more frames than the file's bytes can; beyond them the
// reader would only pad with silence.
juce::int64 framesToRead(const juce::AudioFormatReader& reader, const juce::File& file, bool uncompressed) {
    if (reader.numChannels == 0) return 0;
    juce::int64 frames = std::clamp<juce::int64>(reader.lengthInSamples, 0, kMaxDecodedFrames);
    const juce::int64 bitsPerFrame = juce::int64(reader.bitsPerSample) * reader.numChannels;
    if (uncompressed && bitsPerFrame > 0) frames = std::min(frames, file.getSize() * 8 / bitsPerFrame);
    return frames;
}

void readMono(juce::AudioFormatReader& reader, juce::int64 frames, std::vector<float>& samples) {
    const int channels = int(std::min(reader.numChannels, 2u));
    samples.resize(size_t(frames));
    juce::AudioBuffer<float> block(channels, kBlockFrames);
    for (juce::int64 start = 0; start < frames; start += kBlockFrames) {
        const int count = int(std::min<juce::int64>(kBlockFrames, frames - start));
        reader.read(block.getArrayOfWritePointers(), channels, start, count);
        float* out = samples.data() + start;
        const float* left = block.getReadPointer(0);
        if (channels == 1) {
            std::copy(left, left + count, out);
            continue;
        }
        const float* right = block.getReadPointer(1);
        for (int i = 0; i < count; ++i) out[i] = 0.5f * (left[i] + right[i]);
    }
}

}  // namespace

bool decodeToMono(const juce::File& file, std::vector<float>& samples, double& sampleRate) {
    samples.clear();
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    juce::FlacAudioFormat flac;
    juce::OggVorbisAudioFormat ogg;
    const std::pair<juce::AudioFormat*, bool> formats[] = {
        {&wav, true}, {&aiff, true}, {&flac, false}, {&ogg, false}};
    for (const auto& [format, uncompressed] : formats) {
        if (!format->canHandleFile(file)) continue;
        auto stream = file.createInputStream();
        if (stream == nullptr) continue;
        const std::unique_ptr<juce::AudioFormatReader> reader(
            format->createReaderFor(stream.release(), true));
        if (reader == nullptr) continue;
        sampleRate = reader->sampleRate;
        readMono(*reader, framesToRead(*reader, file, uncompressed), samples);
        return true;
    }
    return false;
}

}  // namespace vk77
