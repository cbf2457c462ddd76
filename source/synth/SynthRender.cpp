#include "synth/SynthRender.h"

#include <algorithm>
#include <cmath>

#include "synth/SynthVoice.h"

namespace vk77 {

namespace {

constexpr int kRenderNote = 49;  // ProTracker C-3
constexpr int kRenderPeriod = 214;
constexpr double kBytesPerSecond = 3546895.0 / kRenderPeriod;  // PAL Paula at C-3
constexpr size_t kMaxBytes = 65534;

// Reads the voice's wave as Paula would at C-3 with the voice's period and volume.
struct WaveReader {
    const int8_t* buffer;
    double position = 0.0;  // bytes into the buffer

    void read(const SynthVoice& voice, int count, std::vector<int8_t>& out) {
        const double step = double(kRenderPeriod) / std::max(voice.outPeriod, 113);
        for (int i = 0; i < count; ++i) {
            const double v = std::round(buffer[int(position)] * voice.outVolume / 64.0);
            out.push_back(int8_t(std::clamp(v, -128.0, 127.0)));
            position += step;
            if (position >= kSynthBufferBytes) position -= kSynthBufferBytes;
        }
    }
};

int renderFrames(const SynthIns& ins, double rate, double bytesPerFrame) {
    int frames = ins.aFrames + ins.dFrames + ins.sFrames + ins.rFrames + 1;
    frames = std::min(frames, int(double(kMaxBytes) / bytesPerFrame) - 2);
    frames = std::min(frames, int(4 * rate));
    return std::max(frames, 2);
}

// Bytes of a loop of whole wave cycles lasting at least 512 bytes.
int32_t loopBytes(const SynthIns& ins, int period) {
    const double cycle = double(4 << ins.waveLength) * std::max(period, 113) / kRenderPeriod;
    const double cycles = std::max(1.0, std::ceil(512.0 / cycle));
    return std::max<int32_t>(int32_t(std::lround(cycles * cycle)) & ~1, 2);
}

}  // namespace

SynthRender renderSynth(const SynthIns& instrument, const int8_t* wavetable, int32_t length) {
    // The slot's header carries the instrument's volume and every player
    // applies it, so the rendering itself is at full volume.
    SynthIns ins = instrument;
    ins.volume = 64;
    SynthVoice voice;
    voice.reset();
    voice.noteOn(ins, kRenderNote);
    const double rate = 50.0 * std::max<int>(ins.clock, 1);
    const double bytesPerFrame = kBytesPerSecond / rate;
    int8_t buffer[kSynthBufferBytes] = {};
    WaveReader reader{buffer};
    SynthRender r;
    r.data.reserve(kMaxBytes);
    double due = 0.0;  // bytes, carried between frames
    const int frames = renderFrames(ins, rate, bytesPerFrame);
    for (int f = 0; f < frames; ++f) {
        voice.frame(ins, false, 6);
        if (voice.newWave) voice.writeBuffer(buffer, wavetable, length);
        due += bytesPerFrame;
        const int count = int(due);
        due -= count;
        reader.read(voice, count, r.data);
    }
    if (voice.outVolume > 0) {
        const int32_t loop = loopBytes(ins, voice.outPeriod);
        const size_t pad = r.data.size() & 1;
        if (r.data.size() + pad + size_t(loop) <= kMaxBytes) {
            if (pad) r.data.push_back(r.data.back());
            r.loopStart = int32_t(r.data.size());
            r.loopLength = loop;
            reader.read(voice, loop, r.data);
        }
    }
    if (r.data.size() & 1) r.data.push_back(0);
    r.data.resize(std::min(r.data.size(), kMaxBytes));
    // ProTracker plays the first word of a one-shot sample as its idle loop.
    if (r.loopLength == 2) r.data[0] = r.data[1] = 0;
    return r;
}

}  // namespace vk77
