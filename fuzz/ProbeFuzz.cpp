// Any bytes probed as a module give JSON the channel picker can draw from:
// one count per channel and a symmetric table of busy rows with nothing on
// its diagonal, or a message.
#include <cstdint>

#include "FuzzCheck.h"
#include "document/Document.h"
#include "json/Json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vk77::Json probe;
    VK77_FUZZ_CHECK(vk77::parseJson(vk77::Document::probeJson(data, size), probe, nullptr));
    const vk77::Json* ok = probe.get("ok");
    VK77_FUZZ_CHECK(ok != nullptr && ok->kind == vk77::Json::Bool);
    if (!ok->boolean) {
        VK77_FUZZ_CHECK(!probe.str("error", "").empty());
        return 0;
    }
    const int channels = probe.i("channels", -1);
    const vk77::Json* notes = probe.get("notes");
    const vk77::Json* busy = probe.get("busyRows");
    const vk77::Json* conflicts = probe.get("conflicts");
    VK77_FUZZ_CHECK(channels >= 0 && notes != nullptr && busy != nullptr && conflicts != nullptr);
    VK77_FUZZ_CHECK(notes->items.size() == size_t(channels) && busy->items.size() == size_t(channels));
    VK77_FUZZ_CHECK(conflicts->items.size() == size_t(channels));
    for (size_t i = 0; i < size_t(channels); ++i) {
        VK77_FUZZ_CHECK(notes->items[i].number <= busy->items[i].number);
        VK77_FUZZ_CHECK(conflicts->items[i].items.size() == size_t(channels));
        VK77_FUZZ_CHECK(conflicts->items[i].items[i].number == 0);
        for (size_t j = 0; j < size_t(channels); ++j) {
            VK77_FUZZ_CHECK(conflicts->items[i].items[j].number == conflicts->items[j].items[i].number);
            VK77_FUZZ_CHECK(conflicts->items[i].items[j].number <= busy->items[i].number);
        }
    }
    return 0;
}
