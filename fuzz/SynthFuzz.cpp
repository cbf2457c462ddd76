// Any bytes read as an instrument give a sanitised one that survives its own byte form.
#include <cstdint>

#include "FuzzCheck.h"
#include "song/SynthIns.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vk77::SynthIns ins;
    if (!vk77::synthFromBytes(data, size, ins)) {
        VK77_FUZZ_CHECK(size < 22 || size < 22 + 5 * size_t(data[21]));
        return 0;
    }
    VK77_FUZZ_CHECK(ins.active);
    vk77::SynthIns sanitised = ins;
    vk77::synthSanitize(sanitised);
    VK77_FUZZ_CHECK(sanitised == ins);

    const std::vector<uint8_t> bytes = vk77::synthToBytes(ins);
    vk77::SynthIns back;
    VK77_FUZZ_CHECK(vk77::synthFromBytes(bytes.data(), bytes.size(), back));
    VK77_FUZZ_CHECK(back == ins);
    return 0;
}
