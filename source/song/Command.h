// One edit or live request from the document to the engine, as one small
// record per kind, and the one function that writes an edit into a song: the
// engine's copy, the document's own and the tests' all change through it.
#pragma once

#include <array>
#include <cstdint>
#include <type_traits>
#include <variant>
#include <vector>

#include "song/Module.h"

namespace vk77 {

// A payload the command owns until it has been applied; the engine then hands
// it back so that the message thread frees it.
using Bytes = std::vector<uint8_t>;

// The kinds of edit, in the order of Command's records. The document records
// its changes by the same kinds; a song name is the one change the engine
// never hears of, since nothing it plays has a name.
enum class CommandKind : uint8_t {
    Cell = 0,
    Order = 1,
    SongLength = 2,
    PatternCount = 3,
    SampleHeader = 4,
    SampleData = 5,
    Cursor = 6,
    Transport = 7,
    Jam = 8,
    Launch = 9,
    Slices = 10,
    SliceKeys = 11,
    Synth = 12,
    Commit = 13,
    SongName = 14,  // the document's own
};

// The panel's requests for playing, as opposed to edits of the song.
constexpr bool isLiveRequest(CommandKind kind) {
    return kind == CommandKind::Cursor || kind == CommandKind::Transport || kind == CommandKind::Jam ||
           kind == CommandKind::Launch || kind == CommandKind::Commit;
}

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

// A slot header as playback reads it: everything but the name, in bytes.
struct HeaderFields {
    int32_t length = 0;
    int32_t loopStart = 0;
    int32_t loopLength = 2;
    int32_t finetune = 0;
    int32_t volume = 0;
};

HeaderFields headerFields(const SampleHdr& hdr);

struct CellEdit {
    int32_t pattern = 0;  // 0..99
    int32_t row = 0;      // 0..63
    int32_t track = 0;    // 0..3
    Note note{};
};

struct OrderEdit {
    int32_t position = 0;  // 0..127
    int32_t pattern = 0;   // clamped to 0..99
};

struct SongLengthEdit {
    int32_t length = 1;  // positions, clamped to 1..128
};

struct PatternCountEdit {
    int32_t count = 1;  // clamped to 1..100
};

struct SampleHeaderEdit {
    int32_t slot = 0;  // 0-based
    HeaderFields header;
};

// The header and the slot's whole region: the planes' bytes, the rest zero.
struct SampleDataEdit {
    int32_t slot = 0;  // 0-based
    HeaderFields header;
    Bytes* bytes = nullptr;    // the 8-bit plane
    Bytes* bytesLo = nullptr;  // the low plane; null without one
};

struct CursorRequest {
    int32_t track = 0;  // clamped to 0..3
    int32_t slot = 1;   // 1..31
    uint8_t flags = 0;  // kCursor...
};

// The panel's own play request.
struct TransportRequest {
    int32_t mode = kPanelStop;  // kPanel...
    int32_t position = 0;
    int32_t row = 0;
    int32_t pattern = 0;
};

// A live note from the panel.
struct JamRequest {
    int32_t track = 0;   // outside 0..3: the cursor's track
    int32_t period = 0;  // 0 or less: a note-off
    int32_t slot = 0;    // 1..31, else the cursor's slot
    int32_t volume = 0;  // negative: the slot's own
    int32_t offset = 0;  // start offset, bytes
    int32_t gate = 0;    // gate length, bytes of the sample; 0 none
};

struct LaunchRequest {
    int32_t pattern = 0;  // 0..99
};

// One slot's slice set arrives as its header (index negative) and then one
// command per entry.
struct SlicesEdit {
    int32_t slot = 0;   // 0-based
    int32_t index = 0;  // negative: the header
    // The header.
    int32_t markCount = 0;
    int32_t startCount = 0;
    int32_t period = 0;
    uint8_t flags = 0;  // kSlice...
    // Entry `index`, bytes.
    int32_t mark = 0;
    int32_t start = 0;
};

struct SliceKeysEdit {
    int32_t slot = 0;  // 0-based; outside 0..30 none
};

// An instrument in its byte form; no bytes, or bytes that do not decode, turn the slot's synth off.
struct SynthEdit {
    int32_t slot = 0;  // 0-based
    Bytes* bytes = nullptr;
};

// Ends a document step: everything staged before it is applied together.
struct Commit {};

struct Command {
    // In CommandKind order.
    using Body = std::variant<CellEdit, OrderEdit, SongLengthEdit, PatternCountEdit, SampleHeaderEdit,
                              SampleDataEdit, CursorRequest, TransportRequest, JamRequest, LaunchRequest,
                              SlicesEdit, SliceKeysEdit, SynthEdit, Commit>;

    Body body = Commit{};

    Command() = default;
    template <typename Record>
    requires std::is_constructible_v<Body, const Record&> Command(const Record& record) : body(record) {}

    CommandKind kind() const { return CommandKind(body.index()); }
    // The record of kind `Record`, or null when the command is of another kind.
    template <typename Record>
    const Record* get() const {
        return std::get_if<Record>(&body);
    }
};

// The byte vectors a command owns (null where none).
std::array<Bytes*, 2> payloadsOf(const Command& c);

// Writes a song edit into `song`, clamped into the song model's ranges as
// playback needs it; live requests and commits leave the song alone. Reads
// the payloads, never takes or frees them; touches no name.
void applyCommand(Module& song, const Command& c);

}  // namespace vk77
