// Loading the largest of Debian's XM and S3M songs through the picker: the
// probe that describes it, and the import that reads, folds and resamples it
// (the resampling of its samples is most of the cost).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "formats/ForeignConvert.h"
#include "formats/ModuleProbe.h"

namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> largestSong() {
    fs::path largest;
    std::error_code ec;
    for (const fs::path dir : {"/usr/share/games/bomberclone/music", "/usr/share/pachi/music"})
        for (const auto& entry : fs::directory_iterator(dir, ec))
            if (entry.path().extension() != ".mod" &&
                (largest.empty() || entry.file_size() > fs::file_size(largest)))
                largest = entry.path();
    std::ifstream in(largest, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

const std::vector<uint8_t>& song() {
    static const std::vector<uint8_t> bytes = largestSong();
    return bytes;
}

void ProbeLargestSong(benchmark::State& state) {
    if (song().empty()) return state.SkipWithError("no songs: install bomberclone-data and pachi-data");
    for (auto _ : state)
        benchmark::DoNotOptimize(vk77::probeJson(vk77::probeModule(song().data(), song().size())));
    state.SetLabel(std::to_string(song().size()) + " bytes");
}
BENCHMARK(ProbeLargestSong)->Unit(benchmark::kMillisecond);

void ImportLargestSong(benchmark::State& state) {
    if (song().empty()) return state.SkipWithError("no songs: install bomberclone-data and pachi-data");
    vk77::Module module;
    vk77::ForeignReport report;
    for (auto _ : state) {
        const vk77::FSong read = vk77::readForeign(song().data(), song().size());
        vk77::convertForeign(read, vk77::ChannelPick{}, module, report);
    }
    state.SetLabel(std::to_string(report.slots) + " slots");
}
BENCHMARK(ImportLargestSong)->Unit(benchmark::kMillisecond);

}  // namespace
