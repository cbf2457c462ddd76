// Any text pasted as tracker clipboard data writes only ProTracker cells
// inside the pattern, or is refused; what a paste wrote copies and pastes
// back onto itself without a change.
#include <cstdint>
#include <string_view>

#include "FuzzCheck.h"
#include "formats/ClipText.h"
#include "json/Json.h"
#include "song/PeriodTables.h"

namespace {

bool isNotePeriod(uint16_t period) {
    for (const uint16_t p : vk77::kNotePeriods)
        if (p == period) return true;
    return period == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static vk77::Module song;
    const bool mix = (data[0] & 1) != 0;
    const int row = data[0] >> 1 & 63;
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    vk77::ClipPaste paste;
    if (!vk77::pasteClip(text, song, 5, row, 0, mix, paste).empty()) return 0;
    vk77::Json info;
    VK77_FUZZ_CHECK(vk77::parseJson(paste.info, info, nullptr));
    for (const auto& [index, note] : paste.cells) {
        VK77_FUZZ_CHECK(index >= vk77::cellIndex(5, row, 0) && index <= vk77::cellIndex(5, 63, 3));
        VK77_FUZZ_CHECK(isNotePeriod(note.period) && note.sample <= vk77::kSlots && note.cmd <= 15);
        song.patterns[size_t(index)] = note;
    }
    const std::string copy = vk77::clipText(song, 5, row, 63, 0, 3);
    vk77::ClipPaste again;
    VK77_FUZZ_CHECK(vk77::pasteClip(copy, song, 5, row, 0, false, again).empty());
    VK77_FUZZ_CHECK(again.cells.empty());
    for (const auto& cell : paste.cells) song.patterns[size_t(cell.first)] = vk77::Note{};
    return 0;
}
