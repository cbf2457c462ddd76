// Pattern blocks pasted from other trackers' clipboard text.
#include "document/Document.h"
#include "formats/ClipText.h"

namespace vk77 {

std::string Document::pasteText(std::string_view text, int pattern, int row, int track, bool mix,
                                std::string* delta) {
    ClipPaste paste;
    if (std::string err = pasteClip(text, song, pattern, row, track, mix, paste); !err.empty()) return err;
    Step step;
    for (const auto& [index, note] : paste.cells)
        setCell(step, index / kCellsPerPattern, index % kCellsPerPattern / kTracks, index % kTracks, note);
    // The report reaches the panel even when nothing changed.
    commit(std::move(step), delta, paste.info);
    return "";
}

}  // namespace vk77
