// Any bytes read as an AHX or HivelyTracker file give a message, or at most
// 64 sanitised instruments with short names, each of which renders into a
// sample a slot can hold.
#include <cstdint>
#include <vector>

#include "FuzzCheck.h"
#include "formats/AhxReader.h"
#include "synth/SynthRender.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<vk77::AhxInstrument> read;
    if (!vk77::readAhxInstruments(data, size, read).empty()) {
        VK77_FUZZ_CHECK(read.empty());
        return 0;
    }
    VK77_FUZZ_CHECK(!read.empty() && read.size() <= 64);
    for (const vk77::AhxInstrument& a : read) {
        VK77_FUZZ_CHECK(a.ins.active);
        VK77_FUZZ_CHECK(a.name.size() <= 127);
        vk77::SynthIns sanitised = a.ins;
        vk77::synthSanitize(sanitised);
        VK77_FUZZ_CHECK(sanitised == a.ins);
        const vk77::SynthRender r = vk77::renderSynth(a.ins, nullptr, 0);
        VK77_FUZZ_CHECK(r.data.size() % 2 == 0 && r.data.size() <= 65534);
        VK77_FUZZ_CHECK(r.loopLength >= 2 && r.loopStart >= 0);
        VK77_FUZZ_CHECK(size_t(r.loopStart) + size_t(r.loopLength) <= r.data.size() || r.loopLength == 2);
    }
    return 0;
}
