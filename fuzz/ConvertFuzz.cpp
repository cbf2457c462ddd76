// Any module that reads folds into a four-track song that keeps the song
// model's invariants. The first byte picks the channels; samples are cut to
// a few frames so that one run stays short.
#include <algorithm>
#include <cstdint>

#include "FuzzCheck.h"
#include "formats/ForeignConvert.h"
#include "json/Json.h"
#include "song/PeriodTables.h"

namespace {

bool isNotePeriod(uint16_t period) {
    return period == 0 || std::find(vk77::kNotePeriods.begin(), vk77::kNotePeriods.end(), period) !=
                              vk77::kNotePeriods.end();
}

void trim(vk77::FSample& s) {
    s.data.resize(std::min<size_t>(s.data.size(), 16));
    s.loopEnd = std::min<int64_t>(s.loopEnd, int64_t(s.data.size()));
    s.loopStart = std::min(s.loopStart, s.loopEnd);
    if (s.loopEnd - s.loopStart <= 1) s.loopType = 0;
    s.rate = std::max(s.rate, 2000.0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    vk77::FSong song = vk77::readForeign(data + 1, size - 1);
    if (!song.error.empty()) return 0;
    for (vk77::FSample& s : song.samples) trim(s);
    vk77::ChannelPick pick;
    for (int t = 0; t < vk77::kTracks; ++t) {
        const int a = data[0] >> (2 * t) & 3;
        pick.tracks[size_t(t)] = {a < song.channels ? a : -1, -1};
    }
    if (pick.tracks[0].a >= 0 && song.channels > 4) pick.tracks[0].b = 4;

    static vk77::Module module;
    vk77::ForeignReport report;
    vk77::convertForeign(song, pick, module, report);
    VK77_FUZZ_CHECK(module.numPatterns >= 1 && module.numPatterns <= vk77::kMaxPatterns);
    VK77_FUZZ_CHECK(module.songLength >= 1 && module.songLength <= vk77::kMaxOrders);
    for (int k = 0; k < module.songLength; ++k)
        VK77_FUZZ_CHECK(module.orders[size_t(k)] < module.numPatterns);
    for (const vk77::SampleHdr& h : module.samples) {
        VK77_FUZZ_CHECK(h.length >= 0 && h.length <= vk77::kMaxSampleLength && h.length % 2 == 0);
        VK77_FUZZ_CHECK(h.loopLength >= 2 && h.loopStart >= 0 &&
                        h.loopStart + h.loopLength <= std::max(h.length, 2));
        VK77_FUZZ_CHECK(h.volume <= vk77::kFullVolume);
    }
    for (const vk77::Note& n : module.patterns)
        VK77_FUZZ_CHECK(isNotePeriod(n.period) && n.sample <= report.slots && n.cmd <= 15);
    VK77_FUZZ_CHECK(report.slots >= 0 && report.slots <= vk77::kSlots);
    vk77::Json json;
    VK77_FUZZ_CHECK(vk77::parseJson(report.json(), json, nullptr));
    return 0;
}
