/*
 * Converts pattern cells to and from ModPlug-style clipboard text. clipText writes a rectangle of
 * one pattern under a header naming MOD, one 12-character cell per track. readClip splits pasted
 * text into lines and takes the format from the header, or else from the first line's last three
 * letters. It decodes every '|' cell through CellReader, which tallies folded, converted and
 * dropped fields in the ClipBlock. pasteClip lays the block onto the song at a cell without
 * changing the song: it returns only the cells that would change, plus a JSON summary. MOD and XM
 * effects are read as hex command digits; other formats go through letterEffect.
 */
#include "formats/ClipText.h"

#include <algorithm>
#include <cctype>

#include "json/Json.h"
#include "song/PeriodTables.h"

namespace vk77 {

namespace clipdetail {

const std::array<const char*, 12> kNoteNames = {"C-", "C#", "D-", "D#", "E-", "F-",
                                                "F#", "G-", "G#", "A-", "A#", "B-"};

namespace {

constexpr uint8_t kVolumeSlide = 10, kExtended = 14, kSetSpeed = 15;

// Two decimal digits in two nibbles; e.g. row 37 gives 0x37. Callers keep rows below 64 or at most
// 99 so that the high nibble holds.
uint8_t bcd(int row) {
    return uint8_t((row / 10) << 4 | row % 10);
}

// A slide whose parameter moves one way only: x0 or 0y.
bool plainSlide(uint8_t param) {
    // A zero parameter also counts as one-way.
    return (param & 0x0F) == 0 || (param >> 4) == 0;
}

// Impulse Tracker's letters (S3M's are the same) as ProTracker commands.
bool letterEffect(char letter, uint8_t param, uint8_t& cmd, uint8_t& newParam) {
    const int x = param >> 4, y = param & 0x0F;
    const auto set = [&](int c, int p) {
        cmd = uint8_t(c);
        newParam = uint8_t(p);
        return true;
    };
    switch (letter) {
        case 'A':
            // A speed of 0 is dropped. Larger values are capped at 31 because F reads 32 and up as
            // a tempo.
            return param != 0 && set(kSetSpeed, std::min<int>(param, 31));
        case 'B':
            return set(11, param);
        case 'C':
            // A break row of 64 or more becomes row 0.
            return set(13, param < 64 ? bcd(param) : 0);
        case 'D':
            if (plainSlide(param)) return set(kVolumeSlide, param);
            // DxF and DFx become EAx and EBx. DFF and other two-sided parameters have no form and
            // are dropped.
            if (y == 15 && x != 15) return set(kExtended, 0xA0 | x);
            if (x == 15 && y != 15) return set(kExtended, 0xB0 | y);
            return false;
        case 'E':
        case 'F': {
            const int fine = letter == 'E' ? 0x20 : 0x10;
            // Parameters below 0xE0 are plain portamento, and 0xFx becomes E1x or E2x. 0xEx has no
            // form and fails.
            if (param < 0xE0) return set(letter == 'E' ? 2 : 1, param);
            return x == 15 && set(kExtended, fine | y);
        }
        case 'G':
            return set(3, param);
        case 'H':
            return set(4, param);
        case 'J':
            // J00 is dropped, since command 0 with parameter 0 is an empty effect.
            return param != 0 && set(0, param);
        case 'K':
            return plainSlide(param) && set(6, param);
        case 'L':
            return plainSlide(param) && set(5, param);
        case 'O':
            return set(9, param);
        case 'Q':
            // Only the interval y is kept, as E9y, and a zero interval is dropped.
            return y != 0 && set(kExtended, 0x90 | y);
        case 'R':
            return set(7, param);
        case 'S': {
            // S1x..S4x and SBx..SEx have ProTracker's E commands; the rest do not.
            static constexpr int kExtendedFor[16] = {0, 3, 5, 4, 7, 0, 0, 0, 0, 0, 0, 6, 12, 13, 14, 0};
            // Example: SB3 looks up 6 and becomes E63.
            return kExtendedFor[x] != 0 && set(kExtended, kExtendedFor[x] << 4 | y);
        }
        case 'T':
            // T below 32 is dropped, since F reads such values as a speed.
            return param >= 32 && set(kSetSpeed, param);
        case 'X':
            return set(8, param);
        default:
            return false;
    }
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

bool effect(std::string_view format, char letter, uint8_t param, uint8_t& cmd, uint8_t& newParam,
            bool& converted) {
    converted = false;
    // In these formats the letter is already the command digit, so only the break row is
    // re-encoded, to BCD with rows past 99 becoming 0. These effects never count as converted, and
    // hexValue accepts only uppercase letters.
    if (format == "MOD" || format == "XM") {
        const int command = hexValue(letter);
        if (command < 0) return false;
        cmd = uint8_t(command);
        newParam = command == 13 ? (param > 99 ? 0 : bcd(param)) : param;
        return true;
    }
    converted = letterEffect(letter, param, cmd, newParam);
    return converted;
}

bool volumeCommand(char letter, int value, uint8_t& cmd, uint8_t& param) {
    // Nibble-sized commands cap their value at 15; 'v' caps it at 64 instead.
    const int x = std::min(value, 15);
    switch (letter) {
        case 'v':
            cmd = 12, param = uint8_t(std::min(value, 64));
            return true;
        case 'a':
            cmd = kExtended, param = uint8_t(0xA0 | x);
            return true;
        case 'b':
            cmd = kExtended, param = uint8_t(0xB0 | x);
            return true;
        case 'c':
            // 'c' slides volume up through the high nibble, and 'd' slides it down through the low
            // one.
            cmd = kVolumeSlide, param = uint8_t(x << 4);
            return true;
        case 'd':
            cmd = kVolumeSlide, param = uint8_t(x);
            return true;
        default:
            return false;
    }
}

}  // namespace clipdetail

namespace {

constexpr std::string_view kHeader = "ModPlug Tracker ";
// Each cell is '|' followed by three note, two sample, three volume and three effect characters,
// which fixes the offsets CellReader reads.
constexpr size_t kCellChars = 12;
constexpr char kNoPatternData[] = "the clipboard holds no pattern data";

// ---- writing ----

std::string noteText(uint16_t period) {
    if (period == 0) return "...";
    // '4' plus the octave means index 0 is written as C-4, matching the octave shift readNote
    // undoes.
    const int index = nearestNoteIndex(period);
    return std::string(clipdetail::kNoteNames[size_t(index % 12)]) + char('4' + index / 12);
}

std::string effectText(const Note& n) {
    if (n.cmd == 0 && n.param == 0) return "...";
    static constexpr char kHex[] = "0123456789ABCDEF";
    // ProTracker's break row is BCD; the text shows the row's number.
    const int param = n.cmd == 13 ? (n.param >> 4) * 10 + (n.param & 0x0F) : n.param;
    std::string text(1, kHex[n.cmd & 0x0F]);
    // A zero parameter is shown as "..".
    if (param == 0) return text + "..";
    return text + kHex[(param >> 4) & 0x0F] + kHex[param & 0x0F];
}

// ---- reading ----

struct Line {
    std::string_view text;
    // Reads past the end return a space, so short lines parse as empty fields rather than running
    // out of range.
    char at(size_t k) const { return k < text.size() ? text[k] : ' '; }
};

std::vector<std::string_view> lines(std::string_view text) {
    std::vector<std::string_view> out;
    size_t start = 0;
    // CR and LF both end a line and empty lines are skipped, so CRLF text yields no blank entries.
    for (size_t k = 0; k <= text.size(); ++k) {
        if (k < text.size() && text[k] != '\r' && text[k] != '\n') continue;
        if (k > start) out.push_back(text.substr(start, k - start));
        start = k + 1;
    }
    return out;
}

// The format the header names, and the first line after it.
std::string formatOf(const std::vector<std::string_view>& all, size_t& rowsFrom) {
    std::string_view named;
    rowsFrom = 1;
    for (size_t k = 0; k < all.size() && named.empty(); ++k) {
        const size_t at = all[k].find(kHeader);
        // Rows start on the line after the header.
        if (at != std::string_view::npos) named = all[k].substr(at + kHeader.size(), 3), rowsFrom = k + 1;
    }
    // Without a header, the first line's last three characters name the format unless it is
    // already a cell row. Trimming an all-space line leaves it empty, so such a line names
    // nothing.
    if (named.empty() && !all.empty()) {
        std::string_view first = all[0];
        first = first.substr(0, first.find_last_not_of(' ') + 1);
        if (first.size() >= 3 && first[0] != '|') named = first.substr(first.size() - 3);
    }
    std::string format;
    // Spaces are dropped and letters uppercased; e.g. "XM " gives "XM".
    for (const char c : named)
        if (c != ' ') format += char(std::toupper(static_cast<unsigned char>(c)));
    return format;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Either case; anything else reads as 0.
int hexDigit(char c) {
    if (isDigit(c)) return c - '0';
    const char upper = char(std::toupper(static_cast<unsigned char>(c)));
    return upper >= 'A' && upper <= 'F' ? upper - 'A' + 10 : 0;
}

// Every unreadable field counts as dropped; the paste goes on without it.
class CellReader {
public:
    CellReader(std::string_view format, ClipBlock& block) : format_(format), block_(block) {}

    ClipCell read(const Line& line, size_t first) {
        ClipCell cell;
        const char n0 = line.at(first + 1), n1 = line.at(first + 2), n2 = line.at(first + 3);
        if (n0 == 'P') {
            ++block_.dropped;  // a parameter-control event has nothing to give
            return cell;
        }
        // "===" and "^^^" are a note end: the note slot counts as used, and endNote later turns it
        // into an effect.
        const bool noteEnd = (n0 == '=' && n1 == '=' && n2 == '=') || (n0 == '^' && n1 == '^' && n2 == '^');
        if (noteEnd)
            cell.hasNote = true;
        else
            readNote(n0, n1, n2, cell);
        readSample(line.at(first + 4), line.at(first + 5), cell);
        // The effect is read before the note end and the volume so that both can see whether the
        // effect slot is free. The note end claims it first and the volume gets it only after
        // that.
        readEffect(line.at(first + 9), line.at(first + 10), line.at(first + 11), cell);
        if (noteEnd) endNote(cell);
        readVolume(line.at(first + 6), line.at(first + 7), line.at(first + 8), cell);
        return cell;
    }

private:
    static bool effectFree(const ClipCell& cell) {
        return cell.hasEffect && cell.cmd == 0 && cell.param == 0;
    }

    void readNote(char n0, char n1, char n2, ClipCell& cell) {
        if (n0 == ' ' && n1 == ' ' && n2 == ' ') return;
        cell.hasNote = true;
        if (n0 == '.' && n1 == '.' && n2 == '.') return;
        const std::string name{n0, n1};
        const auto found = std::find(clipdetail::kNoteNames.begin(), clipdetail::kNoteNames.end(), name);
        if (found == clipdetail::kNoteNames.end() || !isDigit(n2)) {
            ++block_.dropped;
            return;
        }
        // ModPlug's octave 4 is ProTracker's octave 1.
        int index = int(found - clipdetail::kNoteNames.begin()) + 12 * (n2 - '4');
        // Notes past either end of the table are moved by whole octaves until they fit, and each
        // such fold is counted.
        if (index < 0 || index >= kNoteCount) {
            while (index < 0) index += 12;
            while (index >= kNoteCount) index -= 12;
            ++block_.folded;
        }
        cell.period = kNotePeriods[size_t(index)];
    }

    void readSample(char s0, char s1, ClipCell& cell) {
        if (s0 == ' ' && s1 == ' ') return;
        cell.hasSample = true;
        if (s0 == '.' && s1 == '.') return;
        // Non-digits read as 0, so they are dropped along with numbers outside 1..kSlots.
        const int number = isDigit(s0) && isDigit(s1) ? (s0 - '0') * 10 + (s1 - '0') : 0;
        if (number >= 1 && number <= kSlots)
            cell.sample = uint8_t(number);
        else
            ++block_.dropped;
    }

    void readEffect(char e0, char e1, char e2, ClipCell& cell) {
        if (e0 == ' ' && e1 == ' ' && e2 == ' ') return;
        cell.hasEffect = true;
        if (e0 == '.' && e1 == '.' && e2 == '.') return;
        bool converted = false;
        // Lowercase digits are accepted, and unknown characters read as 0.
        const auto param = uint8_t(hexDigit(e1) << 4 | hexDigit(e2));
        if (!clipdetail::effect(format_, e0, param, cell.cmd, cell.param, converted)) {
            // A failed effect still leaves the slot present and empty. A paste therefore still
            // clears the target's effect, and the volume column may fill the slot.
            cell.cmd = cell.param = 0;
            ++block_.dropped;
        } else if (converted) {
            ++block_.converted;
        }
    }

    // Note off and note cut have no ProTracker note: a cut at tick 0 stands in.
    void endNote(ClipCell& cell) {
        // A note end whose effect slot already holds a command is dropped rather than replacing
        // that command.
        if (effectFree(cell)) {
            cell.cmd = 14, cell.param = 0xC0;
            ++block_.converted;
        } else {
            ++block_.dropped;
        }
    }

    void readVolume(char v0, char v1, char v2, ClipCell& cell) {
        // Only the volume column's field is tested here: spaces or dots mean there is nothing to
        // read.
        if ((v0 == ' ' && v1 == ' ' && v2 == ' ') || (v0 == '.' && v1 == '.' && v2 == '.')) return;
        uint8_t cmd = 0, param = 0;
        // The volume column lands only in a present, empty effect slot, since a cell has one
        // command. E.g. "v32" with effect "..." becomes C20; with an effect of spaces, hasEffect
        // is false and the volume is dropped.
        if (effectFree(cell) && isDigit(v1) && isDigit(v2) &&
            clipdetail::volumeCommand(v0, (v1 - '0') * 10 + (v2 - '0'), cmd, param)) {
            cell.cmd = cmd, cell.param = param;
            ++block_.converted;
        } else {
            ++block_.dropped;
        }
    }

    std::string_view format_;
    ClipBlock& block_;
};

// Entirely blank cells are skipped and never counted as outside.
bool inPaste(const ClipCell& c) {
    return c.hasNote || c.hasSample || c.hasEffect;
}

// The target cell after the paste; with `mix` only its empty parts are filled.
Note placed(Note target, const ClipCell& c, bool mix) {
    // Example: with `mix`, a note pasted onto a cell that already has a period leaves that period
    // as it was.
    if (c.hasNote && (!mix || target.period == 0)) target.period = c.period;
    if (c.hasSample && (!mix || target.sample == 0)) target.sample = c.sample;
    if (c.hasEffect && (!mix || (target.cmd == 0 && target.param == 0)))
        target.cmd = c.cmd, target.param = c.param;
    return target;
}

}  // namespace

std::string clipText(const Module& song, int pattern, int row0, int row1, int track0, int track1) {
    // Out-of-range addresses are clamped, and the min/max bounds below let either corner come
    // first.
    pattern = std::clamp(pattern, 0, kMaxPatterns - 1);
    row0 = std::clamp(row0, 0, kRows - 1), row1 = std::clamp(row1, 0, kRows - 1);
    track0 = std::clamp(track0, 0, kTracks - 1), track1 = std::clamp(track1, 0, kTracks - 1);
    std::string text = std::string(kHeader) + "MOD\r\n";
    for (int row = std::min(row0, row1); row <= std::max(row0, row1); ++row) {
        for (int track = std::min(track0, track1); track <= std::max(track0, track1); ++track) {
            const Note& n = song.patterns[size_t(cellIndex(pattern, row, track))];
            text += '|' + noteText(n.period);
            // Sample numbers above 99 do not fit two digits and are written as "..".
            text += n.sample >= 1 && n.sample <= 99
                        ? std::string{char('0' + n.sample / 10), char('0' + n.sample % 10)}
                        : std::string("..");
            // The volume column is always written empty.
            text += "..." + effectText(n);
        }
        text += "\r\n";
    }
    return text;
}

bool readClip(std::string_view text, ClipBlock& block) {
    block = ClipBlock{};
    const std::vector<std::string_view> all = lines(text);
    size_t rowsFrom = 0;
    block.format = formatOf(all, rowsFrom);
    // Any other format name makes the text count as no pattern data.
    if (block.format != "XM" && block.format != "IT" && block.format != "MOD" && block.format != "S3M" &&
        block.format != "MPT")
        return false;
    CellReader reader(block.format, block);
    for (size_t k = rowsFrom; k < all.size(); ++k) {
        const Line line{all[k]};
        // Lines that do not start with '|' are ignored, so headers and notes between rows do no
        // harm.
        if (line.at(0) != '|') continue;
        std::vector<ClipCell>& cells = block.rows.emplace_back();
        // Cells are read while each next 12-character slot still starts with '|'.
        for (size_t first = 0; line.at(first) == '|'; first += kCellChars)
            cells.push_back(reader.read(line, first));
    }
    return !block.rows.empty();
}

std::string pasteClip(std::string_view text, const Module& song, int pattern, int row, int track, bool mix,
                      ClipPaste& out) {
    out = ClipPaste{};
    // Addresses are checked, not clamped, because they anchor the block.
    if (pattern < 0 || pattern >= kMaxPatterns || row < 0 || row >= kRows || track < 0 || track >= kTracks)
        return "bad cell address";
    ClipBlock block;
    if (!readClip(text, block)) return kNoPatternData;
    int outside = 0;
    size_t widest = 0;
    for (size_t r = 0; r < block.rows.size(); ++r) {
        widest = std::max(widest, block.rows[r].size());
        for (size_t c = 0; c < block.rows[r].size(); ++c) {
            const ClipCell& cell = block.rows[r][c];
            if (!inPaste(cell)) continue;
            const size_t toRow = size_t(row) + r, toTrack = size_t(track) + c;
            // Each used cell that falls past the last row or track is counted rather than wrapped.
            if (toRow >= kRows || toTrack >= kTracks) {
                ++outside;
                continue;
            }
            const int index = cellIndex(pattern, int(toRow), int(toTrack));
            const Note now = song.patterns[size_t(index)];
            const Note after = placed(now, cell, mix);
            // Only real changes are recorded; e.g. a mixed paste onto a fully occupied cell adds
            // nothing.
            if (after != now) out.cells.emplace_back(index, after);
        }
    }
    // "tracks" reports the widest row of the block, blank cells included.
    out.info =
        "{\"op\":\"paste\",\"format\":" + jsonStr(block.format) +
        ",\"rows\":" + std::to_string(block.rows.size()) + ",\"tracks\":" + std::to_string(widest) +
        ",\"folded\":" + std::to_string(block.folded) + ",\"converted\":" + std::to_string(block.converted) +
        ",\"dropped\":" + std::to_string(block.dropped) + ",\"outside\":" + std::to_string(outside) + "}";
    return "";
}

}  // namespace vk77
