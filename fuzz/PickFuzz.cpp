// Any MOD-family image with any pick (its first eight bytes) is rebuilt as a
// four-track image holding the layout's patterns, or refused with a message.
#include <cstdint>

#include "FuzzCheck.h"
#include "formats/ChannelPick.h"
#include "formats/ModLayout.h"
#include "formats/ModReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr size_t kPickBytes = 8;
    if (size < kPickBytes) return 0;
    vk77::ChannelPick pick;
    for (size_t t = 0; t < 4; ++t) {
        pick.tracks[t].a = int8_t(data[2 * t]) % 12;
        pick.tracks[t].b = int8_t(data[2 * t + 1]) % 12;
    }
    const uint8_t* image = data + kPickBytes;
    const size_t imageSize = size - kPickBytes;
    std::vector<uint8_t> out;
    int conflicts = -1;
    const std::string error = vk77::pickChannels(image, imageSize, pick, out, &conflicts);
    const vk77::ModLayout layout = vk77::modLayout(image, imageSize);
    if (!error.empty()) {
        VK77_FUZZ_CHECK(error == layout.error || error == "bad channel pick");
        return 0;
    }
    VK77_FUZZ_CHECK(layout.error.empty() && vk77::validPick(pick, layout.channels));
    VK77_FUZZ_CHECK(conflicts >= 0 && conflicts <= layout.patternCount * vk77::kCellsPerPattern);
    VK77_FUZZ_CHECK(out.size() >= 1084 + size_t(layout.patternCount) * 1024);
    for (size_t k = 0; k < 128; ++k) VK77_FUZZ_CHECK(out[952 + k] < layout.patternCount || out[952 + k] == 0);
    static vk77::Module song;
    if (vk77::loadMod(out.data(), out.size(), song).empty())
        VK77_FUZZ_CHECK(song.numPatterns <= std::max(layout.patternCount, 1));
    return 0;
}
