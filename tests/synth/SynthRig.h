// Four synth voices driven frame by frame straight into Paula and one A500
// output stage, as the engine drives them: each frame rewrites the track's
// wave buffer when the wave changed and sets the voice's period and volume.
#pragma once

#include <algorithm>
#include <array>
#include <vector>

#include "chip/ChipRam.h"
#include "chip/OutputStage.h"
#include "chip/Paula.h"
#include "synth/AhxWaves.h"
#include "synth/SynthVoice.h"

namespace vk77 {

struct SynthRig {
    static constexpr int kRate = 48000;

    ChipRam ram;
    Paula paula;
    OutputStage stage;
    std::array<SynthVoice, kVoices> voices{};
    std::array<SynthIns, kVoices> instruments{};
    std::array<bool, kVoices> playing{};
    int samplesPerFrame;
    int toNextFrame;  // samples; a note runs its first frame as it starts
    std::vector<float> track;

    SynthRig(int framesPerSecond, int maxBlock)
        : samplesPerFrame(kRate / framesPerSecond), toNextFrame(samplesPerFrame), track(size_t(maxBlock)) {
        ahx::waves();
        paula.chip = &ram;
        paula.prepare(kRate, kPalClock);
        paula.reset();
        stage.setup(kRate, BoardModel::A500, Voicing::Schematic);
        for (SynthVoice& v : voices) v.reset();
    }

    int8_t* buffer(int t) { return ram.chip.data() + kSynthWaveAddress + t * kSynthWaveBytes; }

    void play(int t, const SynthIns& ins, int note) {
        instruments[size_t(t)] = ins;
        voices[size_t(t)].noteOn(ins, note);
        playing[size_t(t)] = true;
        PaulaVoice& p = paula.voices[size_t(t)];
        p.start = int32_t(kSynthWaveAddress + uint32_t(t) * kSynthWaveBytes);
        p.length = kSynthBufferBytes / 2;
        frame(t);
        paula.dmaOn(1u << t);
    }

    void frame(int t) {
        SynthVoice& v = voices[size_t(t)];
        v.frame(instruments[size_t(t)], false, 6);
        if (v.newWave) v.writeBuffer(buffer(t), nullptr, 0);
        paula.voices[size_t(t)].period = v.outPeriod;
        paula.voices[size_t(t)].volume = uint16_t(v.outVolume);
    }

    // Tracks 0 and 3 to the left, 1 and 2 to the right, as on the Amiga.
    void render(float* left, float* right, int n) {
        std::fill_n(left, n, 0.0f);
        std::fill_n(right, n, 0.0f);
        int done = 0;
        while (done < n) {
            if (toNextFrame == 0) {
                for (int t = 0; t < kVoices; ++t)
                    if (playing[size_t(t)]) frame(t);
                toNextFrame = samplesPerFrame;
            }
            const int m = std::min({n - done, toNextFrame, int(track.size())});
            for (int t = 0; t < kVoices; ++t) {
                paula.render(t, track.data(), m);
                float* out = (t == 0 || t == 3) ? left + done : right + done;
                for (int i = 0; i < m; ++i) out[i] += track[size_t(i)];
            }
            stage.process(left + done, right + done, m, false);
            done += m;
            toNextFrame -= m;
        }
    }
};

}  // namespace vk77
