// The sample tools' costs: importing 10 s of 44.1 kHz stereo at C-3 in clean
// mode (the window by its series at every tap, and from the table), the
// 600-bucket peaks of a full slot, and onset analysis and picking of a full slot.
#include <benchmark/benchmark.h>

#include <vector>

#include "samples/DrumLoop.h"
#include "samples/OnsetAnalysis.h"
#include "samples/SampleImport.h"
#include "samples/SamplePeaks.h"
#include "samples/Signals.h"

namespace {

using namespace vk77;

constexpr double kSourceRate = 44100.0;

// Ten seconds of stereo: a sweep on the left, noise on the right.
const std::vector<float>& stereoSource() {
    // Built once on first use and shared by every iteration, so the sweep and noise are generated
    // outside the timed loop; frames are interleaved left, right, so the vector holds twice the
    // sweep's sample count.
    static const std::vector<float> frames = [] {
        const std::vector<float> left = signals::logSweep(20, 20000, 10, kSourceRate);
        const std::vector<float> right = signals::noise(left.size(), 4, 0.3);
        std::vector<float> interleaved;
        for (size_t n = 0; n < left.size(); ++n) {
            interleaved.push_back(left[n]);
            interleaved.push_back(right[n]);
        }
        return interleaved;
    }();
    return frames;
}

std::vector<float> mixedToMono(const std::vector<float>& stereo) {
    std::vector<float> mono(stereo.size() / 2);
    for (size_t n = 0; n < mono.size(); ++n) mono[n] = 0.5f * (stereo[2 * n] + stereo[2 * n + 1]);
    return mono;
}

// Period 214 with cartridge off is the clean-mode C-3 conversion the benchmark names.
SampleImport cleanC3() {
    SampleImport settings;
    settings.period = 214;
    settings.cartridge = false;
    return settings;
}

// Argument 1 runs resample with the series window and then quantize; argument 0 goes through
// importToAmiga, which the label reports as taking the window from the table.
void ImportTenSecondsStereoCleanC3(benchmark::State& state) {
    const bool series = state.range(0) == 1;
    const std::vector<float>& stereo = stereoSource();
    std::vector<int8_t> low;
    for (auto _ : state) {
        // The mono mix is redone inside the timed loop, so each iteration's time includes it.
        const std::vector<float> mono = mixedToMono(stereo);
        const auto count = int64_t(mono.size());
        std::vector<int8_t> data =
            series ? importdetail::quantize(importdetail::resample(mono.data(), count, kSourceRate, cleanC3(),
                                                                   importdetail::WindowEval::series),
                                            &low)
                   : importToAmiga(mono.data(), count, kSourceRate, cleanC3(), &low);
        benchmark::DoNotOptimize(data.data());
    }
    state.SetLabel(series ? "window by series" : "window from table");
}
BENCHMARK(ImportTenSecondsStereoCleanC3)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

const std::vector<int8_t>& fullSlotLoop() {
    // Built once; resize to a full slot pads a shorter loop with zero bytes and cuts a longer one,
    // so the benchmarks below always see kMaxSampleLength bytes.
    static const std::vector<int8_t> bytes = [] {
        std::vector<int8_t> b = drums::makeLoop(70, drums::Bass::none, 2).bytes;
        b.resize(kMaxSampleLength);
        return b;
    }();
    return bytes;
}

void PeaksOfAFullSlot(benchmark::State& state) {
    const std::vector<int8_t>& bytes = fullSlotLoop();
    for (auto _ : state) {
        const SamplePeaks peaks = samplePeaks(bytes.data(), kMaxSampleLength, 600, 0, -1);
        benchmark::DoNotOptimize(peaks.pairs.data());
    }
}
BENCHMARK(PeaksOfAFullSlot)->Unit(benchmark::kMicrosecond);

void OnsetAnalysisOfAFullSlot(benchmark::State& state) {
    const std::vector<int8_t>& bytes = fullSlotLoop();
    for (auto _ : state) {
        const OnsetAnalysis a = analyseOnsets(bytes.data(), kMaxSampleLength, drums::kC3Rate);
        benchmark::DoNotOptimize(a.env.data());
    }
}
BENCHMARK(OnsetAnalysisOfAFullSlot)->Unit(benchmark::kMillisecond);

void OnsetPickingOfAFullSlot(benchmark::State& state) {
    // The analysis runs once before the loop, so only pickOnsets is timed; its argument is the
    // sensitivity, run at 1 and at 5.
    const OnsetAnalysis a = analyseOnsets(fullSlotLoop().data(), kMaxSampleLength, drums::kC3Rate);
    for (auto _ : state) {
        const std::vector<Onset> onsets = pickOnsets(a, int(state.range(0)));
        benchmark::DoNotOptimize(onsets.data());
    }
}
BENCHMARK(OnsetPickingOfAFullSlot)->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond);

}  // namespace
