// Pattern blocks as the plain text that ModPlug Tracker and OpenMPT put on the
// clipboard: a header naming the source format, then one line per row with a
// 12-character cell per channel ("|C-501...C40"). Writing gives our cells as
// MOD text; reading takes MOD, XM, S3M, IT and MPT text into ProTracker cells.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "song/Module.h"

namespace vk77 {

// The text of rows row0..row1 and tracks track0..track1 of `pattern` (each
// pair in either order, clamped to the pattern), lines ending in CR LF.
std::string clipText(const Module& song, int pattern, int row0, int row1, int track0, int track1);

// One cell as the text gives it; a field marked absent is not part of the paste.
struct ClipCell {
    bool hasNote = false, hasSample = false, hasEffect = false;
    uint16_t period = 0;  // 0: an empty note
    uint8_t sample = 0;
    uint8_t cmd = 0, param = 0;
};

struct ClipBlock {
    std::string format;                       // "MOD", "XM", "S3M", "IT" or "MPT"
    std::vector<std::vector<ClipCell>> rows;  // in text order, one cell per channel
    int folded = 0, converted = 0, dropped = 0;
};

// Reads the whole text; false when it holds no pattern data of a known format.
bool readClip(std::string_view text, ClipBlock& block);

// What pasting a block at a cell comes to: the cells that change and the
// info object of the step.
struct ClipPaste {
    std::vector<std::pair<int, Note>> cells;  // index into the song's patterns, new cell
    std::string info;
};

// Pastes `text` with its first cell at (pattern, row, track); `mix` fills
// only the empty parts of the target cells. Empty on success, else the message.
std::string pasteClip(std::string_view text, const Module& song, int pattern, int row, int track, bool mix,
                      ClipPaste& out);

namespace clipdetail {

extern const std::array<const char*, 12> kNoteNames;

// One effect of `format` text (or of a module in that format) as a ProTracker
// command; false when it has none. `converted` tells whether the letter had to
// be translated (any format but MOD and XM).
bool effect(std::string_view format, char letter, uint8_t param, uint8_t& cmd, uint8_t& newParam,
            bool& converted);

// The volume-column commands that every format shares, as ProTracker
// commands: v (set), a and b (fine slides), c and d (slides). False for others.
bool volumeCommand(char letter, int value, uint8_t& cmd, uint8_t& param);

}  // namespace clipdetail

}  // namespace vk77
