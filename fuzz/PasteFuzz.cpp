// Any clipboard text pasted into the document is one step that undo takes
// back whole, or a refusal that changes nothing. The first byte places it.
#include <array>
#include <cstdint>
#include <string_view>

#include "FuzzCheck.h"
#include "document/Document.h"
#include "json/Json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static vk77::Document doc;
    constexpr int kPattern = 9;
    const int row = data[0] & 63, track = data[0] >> 6;
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    std::array<vk77::Note, vk77::kCellsPerPattern> before;
    std::copy_n(doc.song.patterns.begin() + vk77::cellIndex(kPattern, 0, 0), before.size(), before.begin());
    const uint64_t rev = doc.rev;
    std::string delta;
    if (!doc.pasteText(text, kPattern, row, track, (size & 1) != 0, &delta).empty()) {
        VK77_FUZZ_CHECK(doc.rev == rev && delta.empty());
    } else {
        VK77_FUZZ_CHECK(doc.rev == rev + 1);
        vk77::Json message;
        VK77_FUZZ_CHECK(vk77::parseJson(delta, message, nullptr));
        VK77_FUZZ_CHECK(message.get("info") != nullptr);
        doc.undo(nullptr);
    }
    VK77_FUZZ_CHECK(std::equal(before.begin(), before.end(),
                               doc.song.patterns.begin() + vk77::cellIndex(kPattern, 0, 0)));
    doc.history.clear();
    doc.link.discardWaiting();
    return 0;
}
