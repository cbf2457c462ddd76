// Synth voices at their most expensive: four voices, each on the resonant
// path with a filter the LFO moves every frame (so every frame computes a new
// wave), clocked at 200 frames a second, through Paula and the A500 board at
// 48 kHz. The argument is the block size; "x_realtime" is how many seconds of
// audio one second of processing yields. Also the one-time waveform table build.
#include <benchmark/benchmark.h>
#include <xmmintrin.h>

#include <memory>
#include <vector>

#include "synth/AhxWaves.h"
#include "synth/SynthRig.h"

namespace {

vk77::SynthIns resonant(int waveform, int filter, int reso) {
    vk77::SynthIns ins;
    ins.active = true;
    ins.waveLength = 5;
    ins.sFrames = 255;
    ins.squareLower = 8, ins.squareUpper = 56, ins.squareSpeed = 1;
    ins.plistLength = 2;
    ins.plist[0] = vk77::PlistStep{1, false, uint8_t(waveform), 0, 3, uint8_t(filter), 16};
    ins.plist[1] = vk77::PlistStep{0, false, 0, 4, 0, 0, 0};  // square sweep on
    ins.clock = 4;
    ins.reso = uint8_t(reso);
    // The LFO swings the filter by up to 13 positions, never onto the unfiltered 32.
    ins.lfoShape = 1, ins.lfoRate = 12, ins.lfoFilter = 14;
    return ins;
}

void SynthFourResonantVoicesA500(benchmark::State& state) {
    const int block = int(state.range(0));
    _mm_setcsr(_mm_getcsr() | 0x8040);  // as the processor runs: denormals flushed
    auto rig = std::make_unique<vk77::SynthRig>(200, block);
    // Sawtooth, square, triangle and noise, low- and high-pass, moderate to high resonance.
    rig->play(0, resonant(2, 12, 52), 25 + 12);
    rig->play(1, resonant(3, 14, 40), 25 + 19);
    rig->play(2, resonant(1, 50, 58), 25 + 24);
    rig->play(3, resonant(4, 52, 30), 25 + 7);
    std::vector<float> left(static_cast<size_t>(block)), right(static_cast<size_t>(block));
    for (int n = 0; n < vk77::SynthRig::kRate; n += block) {
        rig->render(left.data(), right.data(), block);
        for (const vk77::SynthVoice& v : rig->voices)
            if (!v.extendedPath) state.SkipWithError("a voice left the resonant path");
    }
    for (auto _ : state) {
        rig->render(left.data(), right.data(), block);
        benchmark::DoNotOptimize(left.data());
    }
    const double samples = double(state.iterations()) * block;
    state.counters["x_realtime"] =
        benchmark::Counter(samples / vk77::SynthRig::kRate, benchmark::Counter::kIsRate);
}
BENCHMARK(SynthFourResonantVoicesA500)->Arg(64)->Arg(512);

void SynthBuildWaves(benchmark::State& state) {
    auto waves = std::make_unique<vk77::ahx::Waves>();
    for (auto _ : state) {
        waves->build();
        benchmark::DoNotOptimize(waves->bytes.data());
    }
}
BENCHMARK(SynthBuildWaves)->Unit(benchmark::kMillisecond);

}  // namespace
