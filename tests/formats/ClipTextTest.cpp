/*
 * Round-trips pattern cells through tracker clipboard text. clipText writes a format header line
 * and then one line per row, each cell led by '|', with note, sample, volume and effect columns.
 * pasteClip finds the format from the header and reads the '|' lines into MOD cells relative to a
 * start address. It returns the cells to write, plus an info JSON that counts folded notes,
 * converted and dropped parts, and cells outside the pattern. clipdetail::effect maps one foreign
 * effect letter and parameter to a MOD command. Mix mode fills only the empty parts of existing
 * cells.
 */
#include <gtest/gtest.h>

#include "formats/ClipText.h"
#include "song/PeriodTables.h"

namespace vk77 {
namespace {

// Returns a writable reference, so tests can set cells in place.
Note& at(Module& song, int pattern, int row, int track) {
    return song.patterns[size_t(cellIndex(pattern, row, track))];
}

struct Pasted {
    std::string error;
    ClipPaste paste;
};

// The target defaults to pattern 0, row 0, track 0 with a plain (non-mix) paste.
Pasted paste(const std::string& text, const Module& song, int pattern = 0, int row = 0, int track = 0,
             bool mix = false) {
    Pasted p;
    p.error = pasteClip(text, song, pattern, row, track, mix, p.paste);
    return p;
}

// The one cell a paste at (0, 0, 0) writes.
Note onlyCell(const std::string& text) {
    const Module song;
    const Pasted p = paste(text, song);
    EXPECT_EQ(p.error, "") << text;
    // Anything other than one cell yields Note{}, so a fully dropped cell compares as empty.
    if (p.paste.cells.size() != 1) return Note{};
    EXPECT_EQ(p.paste.cells[0].first, 0);
    return p.paste.cells[0].second;
}

TEST(ClipText, CopyWritesModText) {
    Module song;
    at(song, 2, 5, 2) = Note{428, 1, 12, 0x40};
    // D's parameter holds the row in BCD: 0x25 means row 25, written as hex 19.
    at(song, 2, 5, 3) = Note{0, 0, 13, 0x25};
    at(song, 2, 6, 2) = Note{430, 31, 12, 0};   // nearest is 428
    // Period 832 is 24 from both 856 (C-4) and 808 (C#-4); the tie goes to 856, so C-4 is written.
    at(song, 2, 6, 3) = Note{832, 0, 0, 0x37};  // as far from 856 as from 808: the lower note
    // The row and track bounds come in reversed order (6..5, 3..2) and still give rows 5–6 and
    // tracks 2–3.
    EXPECT_EQ(clipText(song, 2, 6, 5, 3, 2),
              "ModPlug Tracker MOD\r\n"
              "|C-501...C40|........D19\r\n"
              "|C-531...C..|C-4.....037\r\n");
    // Out-of-range bounds are clamped: rows 99 and 70 both become 63, tracks -3 and 0 become track
    // 0, leaving one empty cell.
    EXPECT_EQ(clipText(song, 0, 99, 70, -3, 0), "ModPlug Tracker MOD\r\n|...........\r\n");
}

TEST(ClipText, CopiedBlocksPasteBackUnchanged) {
    Module song;
    for (int row = 0; row < kRows; ++row) {
        for (int track = 0; track < kTracks; ++track) {
            const int k = row * kTracks + track;
            const int cmd = k % 16, raw = (k * 37) % 256;
            // D parameters are kept valid BCD rows 0..63; for example raw 47 gives 0x47.
            const uint8_t param = cmd == 13 ? uint8_t((raw % 64) / 10 << 4 | (raw % 64) % 10) : uint8_t(raw);
            at(song, 7, row, track) = Note{k % 5 == 0 ? uint16_t(0) : kNotePeriods[size_t(k % kNoteCount)],
                                           uint8_t(k % 32), uint8_t(cmd), param};
        }
    }
    const Module empty;
    // Copies all 64 rows and 4 tracks of pattern 7 and pastes them back at its origin in an empty
    // song.
    const Pasted p = paste(clipText(song, 7, 0, 63, 0, 3), empty, 7, 0, 0);
    ASSERT_EQ(p.error, "");
    Module back;
    // The returned cells are applied to a fresh module, as a caller would do.
    for (const auto& [index, note] : p.paste.cells) back.patterns[size_t(index)] = note;
    for (int row = 0; row < kRows; ++row)
        for (int track = 0; track < kTracks; ++track)
            EXPECT_EQ(at(back, 7, row, track), at(song, 7, row, track)) << row << " " << track;
    EXPECT_EQ(
        p.paste.info,
        R"({"op":"paste","format":"MOD","rows":64,"tracks":4,"folded":0,"converted":0,"dropped":0,"outside":0})");
}

TEST(ClipText, CellsBeyondThePatternAreOutside) {
    const Module song;
    Pasted p = paste("ModPlug Tracker MOD\r\n|C-501...C40\r\n", song, 3, 60, 3);
    ASSERT_EQ(p.error, "");
    ASSERT_EQ(p.paste.cells.size(), 1u);
    EXPECT_EQ(p.paste.cells[0].first, cellIndex(3, 60, 3));
    EXPECT_EQ(p.paste.cells[0].second, (Note{428, 1, 12, 0x40}));

    // Worked at row 61, track 3: the blank and "ignored" lines are skipped, which leaves 4 rows.
    // Rows 61 and 62 each write track 3 and lose track 4. Row 63 writes E-5. Row 64 loses both of
    // its cells, the first of them blank. That makes 3 written and 4 outside.
    p = paste(
        "ModPlug Tracker MOD\n|C-501...C40|D-502...C40\n\n|C-501...C40|D-502...C40\n|E-5\nignored\n"
        "|   ..      |C-5\n",
        song, 3, 61, 3);
    ASSERT_EQ(p.error, "");
    EXPECT_EQ(p.paste.cells.size(), 3u);
    EXPECT_EQ(
        p.paste.info,
        R"({"op":"paste","format":"MOD","rows":4,"tracks":2,"folded":0,"converted":0,"dropped":0,"outside":4})");
}

TEST(ClipText, HeadersNameTheFormat) {
    // The cases show that the header may follow other lines, that letter case and extra spaces are
    // ignored, and that a bare format word, an unknown word, a missing header or a header with no
    // cells all give the no-data error.
    const struct {
        const char* text;
        const char* format;
    } cases[] = {
        {"ModPlug Tracker XM\r\n|C-501...A06", "XM"},
        {"Schism Tracker IT  \n|C-501...A06", "IT"},
        {"ModPlug Tracker  IT\n|C-501...A06", "IT"},
        {"\n\nsome s3m\n|C-501...A06", "S3M"},
        {"OpenMPT MPT\n|C-501...A06", "MPT"},
        {"copied:\r\nModPlug Tracker mod\r\n|C-501...A06", "MOD"},
        {"ModPlug Tracker XYZ\n|C-501...A06", nullptr},
        {"|C-501...A06\n|C-501...A06", nullptr},
        {"XM\n|C-501...A06", nullptr},
        {"ModPlug Tracker MOD\r\n", nullptr},
        {"", nullptr},
    };
    const Module song;
    for (const auto& c : cases) {
        const Pasted p = paste(c.text, song);
        if (c.format == nullptr) {
            EXPECT_EQ(p.error, "the clipboard holds no pattern data") << c.text;
            continue;
        }
        ASSERT_EQ(p.error, "") << c.text;
        EXPECT_NE(p.paste.info.find(std::string("\"format\":\"") + c.format + "\""), std::string::npos)
            << c.text;
    }
}

TEST(ClipText, NotesSamplesAndFolds) {
    // The existing cell, so a paste that writes nothing can be told apart.
    const Note target{999, 9, 0, 0};  // what a plain paste replaces
    const struct {
        const char* cell;
        Note after;
        int folded, converted, dropped;
    } cases[] = {
        {"|C-7........", {kNotePeriods[24], 0, 0, 0}, 1, 0, 0},  // IT's C-7 is index 36
        {"|C-1........", {kNotePeriods[0], 0, 0, 0}, 1, 0, 0},
        {"|B-601......", {kNotePeriods[35], 1, 0, 0}, 0, 0, 0},
        {"|X-501......", {0, 1, 0, 0}, 0, 0, 1},
        {"|C-532......", {kNotePeriods[12], 0, 0, 0}, 0, 0, 1},
        {"|C-500......", {kNotePeriods[12], 0, 0, 0}, 0, 0, 1},
        {"|C-5 1......", {kNotePeriods[12], 0, 0, 0}, 0, 0, 1},
        {"|===........", {0, 0, 14, 0xC0}, 0, 1, 0},
        {"|^^^.....X80", {0, 0, 8, 0x80}, 0, 1, 1},
        {"|^^^..   ", {0, 0, 0, 0}, 0, 0, 1},
        {"|PC 01..1....", target, 0, 0, 1},
    };
    for (const auto& c : cases) {
        Module song;
        at(song, 0, 0, 0) = target;
        const Pasted p = paste(std::string("ModPlug Tracker IT\n") + c.cell, song);
        ASSERT_EQ(p.error, "") << c.cell;
        // With no cell returned, the target is what remains.
        EXPECT_EQ(p.paste.cells.empty() ? target : p.paste.cells[0].second, c.after) << c.cell;
        const std::string counts = ",\"folded\":" + std::to_string(c.folded) +
                                   ",\"converted\":" + std::to_string(c.converted) +
                                   ",\"dropped\":" + std::to_string(c.dropped);
        EXPECT_NE(p.paste.info.find(counts), std::string::npos) << c.cell << " " << p.paste.info;
    }
}

TEST(ClipText, VolumeColumnBecomesAnEffectWhereThereIsRoom) {
    const struct {
        const char* cell;
        Note note;
    } cases[] = {
        {"|.....v40...", {0, 0, 12, 40}},
        {"|.....v99...", {0, 0, 12, 64}},
        {"|.....a05...", {0, 0, 14, 0xA5}},
        {"|.....b20...", {0, 0, 14, 0xBF}},
        {"|.....c20...", {0, 0, 10, 0xF0}},
        {"|.....d03...", {0, 0, 10, 0x03}},
        {"|.....v40C20", {0, 0, 12, 0x20}},
        {"|.....p32...", {}},
        {"|.....v4x...", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(onlyCell(std::string("ModPlug Tracker MOD\n") + c.cell), c.note) << c.cell;
    // Without its effect column in the paste, a volume command has nowhere to go.
    const Module song;
    // The effect column here is blank, not "...", so it is not part of the paste.
    EXPECT_NE(paste("ModPlug Tracker MOD\n|C-5..v40   ", song).paste.info.find("\"dropped\":1"),
              std::string::npos);
}

TEST(ClipText, EffectsByFormat) {
    const struct {
        const char* format;
        char letter;
        uint8_t param;
        bool kept;
        uint8_t cmd, newParam;
        bool converted;
    } cases[] = {
        {"MOD", 'C', 0x40, true, 12, 0x40, false},
        {"MOD", 'D', 0x19, true, 13, 0x25, false},  // the row's number stored as BCD
        {"XM", 'D', 0x64, true, 13, 0x00, false},
        {"MOD", 'G', 0x10, false, 0, 0, false},
        {"XM", 'f', 0x10, false, 0, 0, false},
        {"IT", 'A', 0x06, true, 15, 0x06, true},
        {"IT", 'A', 0x40, true, 15, 31, true},
        {"IT", 'A', 0x00, false, 0, 0, false},
        {"S3M", 'B', 0x05, true, 11, 0x05, true},
        {"IT", 'C', 0x10, true, 13, 0x16, true},
        {"IT", 'C', 0x40, true, 13, 0x00, true},
        {"IT", 'D', 0x30, true, 10, 0x30, true},
        {"IT", 'D', 0x04, true, 10, 0x04, true},
        {"IT", 'D', 0x3F, true, 14, 0xA3, true},
        {"IT", 'D', 0xF2, true, 14, 0xB2, true},
        {"IT", 'D', 0xFF, false, 0, 0, false},
        {"IT", 'D', 0x23, false, 0, 0, false},
        {"IT", 'E', 0x20, true, 2, 0x20, true},
        {"IT", 'E', 0xF3, true, 14, 0x23, true},
        {"IT", 'E', 0xE3, false, 0, 0, false},
        {"IT", 'F', 0xDF, true, 1, 0xDF, true},
        {"IT", 'F', 0xF4, true, 14, 0x14, true},
        {"IT", 'G', 0x08, true, 3, 0x08, true},
        {"IT", 'H', 0x48, true, 4, 0x48, true},
        {"IT", 'J', 0x37, true, 0, 0x37, true},
        {"IT", 'J', 0x00, false, 0, 0, false},
        {"IT", 'K', 0x20, true, 6, 0x20, true},
        {"IT", 'L', 0x22, false, 0, 0, false},
        {"IT", 'O', 0x80, true, 9, 0x80, true},
        {"IT", 'Q', 0x14, true, 14, 0x94, true},
        {"IT", 'Q', 0x10, false, 0, 0, false},
        {"IT", 'R', 0x44, true, 7, 0x44, true},
        {"IT", 'S', 0x13, true, 14, 0x33, true},
        {"IT", 'S', 0x21, true, 14, 0x51, true},
        {"IT", 'S', 0x32, true, 14, 0x42, true},
        {"IT", 'S', 0x40, true, 14, 0x70, true},
        {"IT", 'S', 0xB2, true, 14, 0x62, true},
        {"IT", 'S', 0xC3, true, 14, 0xC3, true},
        {"IT", 'S', 0xD1, true, 14, 0xD1, true},
        {"MPT", 'S', 0xE4, true, 14, 0xE4, true},
        {"IT", 'S', 0x81, false, 0, 0, false},
        {"IT", 'T', 0x7D, true, 15, 0x7D, true},
        {"IT", 'T', 0x10, false, 0, 0, false},
        {"IT", 'X', 0x80, true, 8, 0x80, true},
        {"IT", 'V', 0x80, false, 0, 0, false},
    };
    for (const auto& c : cases) {
        uint8_t cmd = 0, param = 0;
        // Starts at the opposite of the expected value, so the check proves effect sets the flag
        // either way.
        bool converted = !c.converted;
        EXPECT_EQ(clipdetail::effect(c.format, c.letter, c.param, cmd, param, converted), c.kept)
            << c.format << " " << c.letter << int(c.param);
        EXPECT_EQ(converted, c.converted) << c.format << " " << c.letter << int(c.param);
        if (c.kept) {
            EXPECT_EQ(cmd, c.cmd) << c.format << " " << c.letter << int(c.param);
            EXPECT_EQ(param, c.newParam) << c.format << " " << c.letter << int(c.param);
        }
    }
    EXPECT_EQ(onlyCell("ModPlug Tracker IT\n|........A06"), (Note{0, 0, 15, 0x06}));
    // Lowercase hex digits in the parameter are accepted.
    EXPECT_EQ(onlyCell("ModPlug Tracker IT\n|........T7d"), (Note{0, 0, 15, 0x7D}));
    // A parameter that is not hex keeps the command with parameter 0.
    EXPECT_EQ(onlyCell("ModPlug Tracker MOD\n|........Czz"), (Note{0, 0, 12, 0}));
}

TEST(ClipText, MixPasteFillsOnlyEmptyParts) {
    Module song;
    // The existing cell has a note and an effect but no sample, so a mix paste can fill only the
    // sample.
    at(song, 1, 4, 2) = Note{kNotePeriods[24], 0, 12, 0x10};
    Pasted p = paste("ModPlug Tracker MOD\r\n|D-502...A01\r\n", song, 1, 4, 2, true);
    ASSERT_EQ(p.error, "");
    ASSERT_EQ(p.paste.cells.size(), 1u);
    EXPECT_EQ(p.paste.cells[0].second, (Note{kNotePeriods[24], 2, 12, 0x10}));
    p = paste("ModPlug Tracker MOD\r\n|D-502...A01\r\n", song, 1, 4, 2, false);
    // A plain paste replaces every part: D-5 is index 14, two above C-5 at 12.
    EXPECT_EQ(p.paste.cells[0].second, (Note{kNotePeriods[14], 2, 10, 0x01}));
    // Nothing changes: the info still comes.
    p = paste("ModPlug Tracker MOD\r\n|C-3        \r\n", song, 1, 4, 2, true);
    EXPECT_TRUE(p.paste.cells.empty());
    EXPECT_NE(p.paste.info, "");
}

TEST(ClipText, BadCellAddresses) {
    const Module song;
    // Valid addresses are patterns 0..99, rows 0..63 and tracks 0..3; each value just outside is
    // refused.
    const int addresses[][3] = {{-1, 0, 0}, {100, 0, 0}, {0, -1, 0}, {0, 64, 0}, {0, 0, -1}, {0, 0, 4}};
    for (const auto& a : addresses)
        EXPECT_EQ(paste("ModPlug Tracker MOD\n|C-501...C40", song, a[0], a[1], a[2]).error,
                  "bad cell address");
}

}  // namespace
}  // namespace vk77
