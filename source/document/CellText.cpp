// The cells and note names that the panel's commands carry, read into notes.
#include <algorithm>

#include "document/Document.h"
#include "json/Json.h"
#include "song/PeriodTables.h"

namespace vk77 {

namespace {

constexpr int kMaxPeriod = 4095;  // 12 bits in a MOD cell

// A present member that is not a number gives 0.
template <typename Field>
void readField(const Json& cell, std::string_view name, int max, Field& field) {
    // A missing member leaves the field as it was. A present one is clamped before narrowing, so a
    // negative gives 0 and a param of 300 gives 255.
    if (const Json* v = cell.get(name)) field = Field(std::clamp(jsonInt(*v, 0), 0, max));
}

int clampedItem(const Json& item, int max) {
    return std::clamp(jsonInt(item, 0), 0, max);
}

}  // namespace

int Document::parseNoteName(std::string_view name) {
    // An empty name or "---" means no note, which is period 0; -1 reports a bad name.
    if (name.empty() || name == "---") return 0;
    if (name.size() != 3) return -1;
    constexpr std::string_view kLetters = "CDEFGAB";
    constexpr int kSemitones[] = {0, 2, 4, 5, 7, 9, 11};
    const size_t letter = kLetters.find(name[0]);
    const bool sharp = name[1] == '#';
    if (letter == std::string_view::npos || (!sharp && name[1] != '-')) return -1;
    // E# and B# are rejected, and the octave digit must be 1 to 3.
    if (sharp && (name[0] == 'E' || name[0] == 'B')) return -1;
    if (name[2] < '1' || name[2] > '3') return -1;
    // Example: "C#2" gives index (2-1)×12 + 0 + 1 = 13, and "B-3" gives 24 + 11 = 35.
    return kNotePeriods[size_t((name[2] - '1') * 12 + kSemitones[letter] + (sharp ? 1 : 0))];
}

bool Document::cellAddr(const Json& op, int& pattern, int& row, int& track, std::string& err) {
    pattern = op.i("pattern", -1);
    row = op.i("row", -1);
    track = op.i("track", -1);
    // The outputs are written even when the check fails, so a caller must look at the result.
    if (pattern >= 0 && pattern < kMaxPatterns && row >= 0 && row < kRows && track >= 0 && track < kTracks)
        return true;
    err = "bad cell address";
    return false;
}

bool Document::readCell(const Json& cell, Note& note, std::string& err) {
    note = Note{};
    // An object is read member by member. The array form needs 4 or 5 items, with the note name
    // first.
    if (cell.kind == Json::Object) return readCellFields(cell, note, err);
    const auto& items = cell.items;
    if (cell.kind != Json::Array || (items.size() != 4 && items.size() != 5) ||
        items[0].kind != Json::String) {
        err = "cell must be [note,sample,cmd,param(,period)]";
        return false;
    }
    if (std::any_of(items.begin() + 1, items.end(), [](const Json& v) { return v.kind != Json::Number; })) {
        err = "cell fields must be numbers";
        return false;
    }
    const int period = parseNoteName(items[0].text);
    if (period < 0) {
        err = "bad note";
        return false;
    }
    // A fifth item overrides the period from the note name, clamped to 12 bits, but the name is
    // still validated first.
    note.period = uint16_t(items.size() == 5 ? clampedItem(items[4], kMaxPeriod) : period);
    // The sample number may equal kSlots, since the clamp's upper bound is inclusive.
    note.sample = uint8_t(clampedItem(items[1], kSlots));
    note.cmd = uint8_t(clampedItem(items[2], 15));
    note.param = uint8_t(clampedItem(items[3], 255));
    return true;
}

bool Document::readCellFields(const Json& cell, Note& note, std::string& err) {
    // Anything other than an object leaves the note unchanged and succeeds.
    if (cell.kind != Json::Object) return true;
    if (const Json* name = cell.get("note")) {
        // A "note" member that is not a string reads as empty, giving period 0 rather than an
        // error.
        const int period = parseNoteName(name->kind == Json::String ? std::string_view(name->text) : "");
        if (period < 0) {
            err = "bad note";
            return false;
        }
        note.period = uint16_t(period);
    }
    // Read after "note", so an explicit "period" member takes precedence over the name.
    readField(cell, "period", kMaxPeriod, note.period);
    readField(cell, "sample", kSlots, note.sample);
    readField(cell, "cmd", 15, note.cmd);
    readField(cell, "param", 255, note.param);
    return true;
}

}  // namespace vk77
