// One edit or live request from the document to the engine. Edits of one
// document step are staged and reach the engine's song together, at a commit.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/SpscRing.h"
#include "song/Module.h"

namespace vk77 {

// A payload the command owns until the engine has used it; the engine then
// hands it back through its return ring so that the message thread frees it.
using Bytes = std::vector<uint8_t>;

// Message thread: frees every payload the engine has handed back; returns how many.
inline int freeReturnedBytes(SpscRing<Bytes*>& returned) {
    int freed = 0;
    for (Bytes* bytes = nullptr; returned.pop(bytes); ++freed) delete bytes;
    return freed;
}

enum class CommandKind : uint8_t {
    Cell = 0,          // pattern, row, track, note
    Order = 1,         // position, pattern
    SongLength = 2,    // count
    PatternCount = 3,  // count
    SampleHeader = 4,  // slot, length, loopStart, loopLength, finetune, volume
    SampleData = 5,    // as SampleHeader, plus bytes (8-bit plane) and bytesLo (low plane)
    Cursor = 6,        // track, slot (1..31), flags
    Transport = 7,     // mode, position, row, pattern
    Jam = 8,           // track, period, slot (1..31), volume, offset, gate
    Launch = 9,        // pattern
    Slices = 10,       // slot, index; the set's header or one entry
    SliceKeys = 11,    // slot
    Synth = 12,        // slot, bytes
    Commit = 13,       // applies everything staged
};

// Cursor flags.
constexpr uint8_t kCursorEdit = 1;    // notes played while stopped are recorded as step entries
constexpr uint8_t kCursorRecord = 2;  // notes played while running are recorded

// Slices header flags.
constexpr uint8_t kSliceGrid = 1;
constexpr uint8_t kSliceZero = 2;
constexpr uint8_t kSliceGate = 4;

// Transport modes.
constexpr int kPanelStop = 0;
constexpr int kPanelPlaySong = 1;
constexpr int kPanelPlayPattern = 2;

struct Command {
    CommandKind kind = CommandKind::Commit;
    int32_t pattern = 0;   // 0..99
    int32_t row = 0;       // 0..63
    int32_t track = 0;     // 0..3; a jam takes anything else as the cursor's track
    int32_t position = 0;  // order position 0..127
    int32_t slot = 0;      // 0-based, except Cursor and Jam: 1..31
    Note note{};
    int32_t count = 0;       // song length or pattern count
    int32_t length = 0;      // bytes
    int32_t loopStart = 0;   // bytes
    int32_t loopLength = 2;  // bytes
    int32_t finetune = 0;
    int32_t volume = 0;  // a jam's volume; negative: the slot's own
    uint8_t flags = 0;   // Cursor: kCursor..., Slices header: kSlice...
    int32_t mode = 0;    // Transport: kPanel...
    int32_t period = 0;  // Jam: 0 or less is a note-off; Slices: the slice period
    int32_t offset = 0;  // Jam: start offset, bytes
    int32_t gate = 0;    // Jam: gate length, bytes of the sample; 0 none
    int32_t index = 0;   // Slices: entry 0..63, or negative for the header
    int32_t markCount = 0;
    int32_t startCount = 0;
    int32_t mark = 0;   // bytes
    int32_t start = 0;  // bytes
    Bytes* bytes = nullptr;
    Bytes* bytesLo = nullptr;
};

}  // namespace vk77
