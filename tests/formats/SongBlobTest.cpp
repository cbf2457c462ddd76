// The saved state's song blob: what the writer emits, and Document::loadState
// reading blobs, plain MOD images and refusing damaged or foreign data without
// touching the document.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ModImage.h"
#include "document/DocRig.h"
#include "formats/ModWriter.h"
#include "formats/SongBlob.h"
#include "samples/Slicing.h"

namespace vk77 {
namespace {

using Blob = std::vector<uint8_t>;

// The two messages loadState gives for refused state data.
const std::string kDamaged = "damaged Velkor '77 state";
const std::string kNewer = "Velkor '77 state from a newer version";

// Appends value in little-endian order over the given number of bytes, dropping higher bytes; for
// example, putLe(out, 1000, 2) appends 0xE8, 0x03.
void putLe(Blob& out, uint32_t value, int bytes) {
    for (int k = 0; k < bytes; ++k) out.push_back(uint8_t(value >> (8 * k)));
}

// A chunk is written as its payload, then its length as four little-endian bytes, then an
// eight-character tag. tag must point at eight characters.
Blob& addChunk(Blob& blob, const char* tag, const Blob& payload) {
    blob.insert(blob.end(), payload.begin(), payload.end());
    putLe(blob, uint32_t(payload.size()), 4);
    blob.insert(blob.end(), tag, tag + 8);
    return blob;
}

Blob withTail(Blob blob, const Blob& tail) {
    blob.insert(blob.end(), tail.begin(), tail.end());
    return blob;
}

// A synth entry is the slot byte, a two-byte length and then the instrument's bytes.
Blob synthEntry(int slot, const Blob& bytes) {
    Blob entry{uint8_t(slot)};
    putLe(entry, uint32_t(bytes.size()), 2);
    return withTail(entry, bytes);
}

// A slice entry is the slot, the flags, a two-byte period, a one-byte marker count and then each
// marker in four bytes. A negative marker is written as its two's-complement bits.
Blob sliceEntry(int slot, int flags, int period, const std::vector<int32_t>& marks) {
    Blob entry{uint8_t(slot), uint8_t(flags)};
    putLe(entry, uint32_t(period), 2);
    entry.push_back(uint8_t(marks.size()));
    for (const int32_t m : marks) putLe(entry, uint32_t(m), 4);
    return entry;
}

// Slot 1 (0-based 0) holds 1,000 bytes, 40 and -20 in turns of 50.
Module plainSong() {
    Module song;
    song.name = "plain";
    std::vector<int8_t> data(1000);
    // Bytes 0 and 1 stay zero. From byte 2 on, the value switches between 40 and -20 every 50
    // bytes, so the sign changes at each multiple of 50 from 50 upwards.
    for (size_t k = 2; k < data.size(); ++k) data[k] = int8_t((k / 50) % 2 ? -20 : 40);
    test::putSample(song, 0, data);
    song.patterns[size_t(cellIndex(0, 0, 0))] = Note{428, 1, 12, 48};
    return song;
}

Blob plainImage() {
    return saveMod(plainSong());
}

SynthIns someSynth(uint8_t volume) {
    SynthIns ins;
    ins.active = true;
    ins.volume = volume;
    ins.waveLength = 4;
    ins.plistLength = 2;
    ins.plist[0] = PlistStep{12, false, 2, 3, 0, 0x20, 0};
    ins.plist[1] = PlistStep{0, false, 0, 5, 0, 0, 0};
    ins.reso = 9;
    synthSanitize(ins);
    return ins;
}

// A document with a song, an undo history and a moved cursor, to see that a refused load leaves them.
struct LoadedDoc {
    Document doc;
    Module before;

    LoadedDoc() {
        doc.adopt(plainSong());
        doc.song.name = "kept";
        Document::Step step;
        doc.setCell(step, 0, 5, 2, Note{214, 1, 0, 0});
        doc.commit(std::move(step), nullptr);
        doc.handleOp(R"({"type":"cursor","row":9,"sample":3})", nullptr);
        // Taken after the edit, so the snapshot holds the changed cell and the name "kept".
        before = doc.song;
    }

    std::string load(const Blob& blob) { return doc.loadState(blob.data(), blob.size()); }

    // A refused load must leave the song, the one undo step and the cursor exactly as the
    // constructor set them.
    void expectUntouched(const std::string& what) {
        EXPECT_EQ(test::songDiff(doc.song, before), "") << what;
        EXPECT_EQ(doc.history.undoSteps().size(), 1u) << what;
        EXPECT_EQ(doc.cursor.row, 9) << what;
        EXPECT_EQ(doc.cursor.sample, 3) << what;
    }
};

TEST(SongBlob, DefaultSongIsAnImageAndAnEmptyExtraChunk) {
    const Blob blob = songBlob(Module{});
    // An empty song's blob is its 2108-byte image followed by an empty XTRA chunk of 12 bytes:
    // four zero length bytes and the tag.
    ASSERT_EQ(blob.size(), 2120u);
    EXPECT_EQ(Blob(blob.begin() + 2108, blob.end()),
              withTail({0, 0, 0, 0}, Blob{'V', 'K', '7', '7', 'X', 'T', 'R', 'A'}));
    EXPECT_EQ(Blob(blob.begin(), blob.begin() + 2108), saveMod(Module{}));

    LoadedDoc loaded;
    // A successful load replaces the song and clears the undo step and cursor row that LoadedDoc
    // set up.
    EXPECT_EQ(loaded.load(blob), "");
    EXPECT_EQ(test::songDiff(loaded.doc.song, Module{}), "");
    EXPECT_TRUE(loaded.doc.history.undoSteps().empty());
    EXPECT_EQ(loaded.doc.cursor.row, 0);
}

TEST(SongBlob, PlainModFileLoads) {
    test::ModImage image("M.K.");
    std::memcpy(image.bytes.data(), "from a file", 11);
    // Slot 0 is two words long, so the four appended bytes are its data and chip[3] holds the last
    // of them.
    image.slot(0, 2);
    image.cell(0, 3, 1, 0x01, 0xAC, 0x1C, 0x20);
    image.append({0, 0, 9, -9 & 0xFF});
    Document doc;
    EXPECT_EQ(doc.loadState(image.bytes.data(), image.bytes.size()), "");
    EXPECT_EQ(doc.song.name, "from a file");
    // The bytes 01 AC 1C 20 read as period 428, sample 1, command 12 and parameter 32.
    EXPECT_EQ(doc.song.patterns[size_t(cellIndex(0, 3, 1))], (Note{428, 1, 12, 32}));
    EXPECT_EQ(doc.song.samples[0].length, 4);
    EXPECT_EQ(doc.song.chip[3], -9);
    EXPECT_EQ(doc.rev, 1u);
}

TEST(SongBlob, FullSongSurvivesSaveAndRestore) {
    Module song = plainSong();
    song.songLength = 2;
    song.orders[1] = 2;
    song.numPatterns = 3;
    // Patterns 97 and 99 lie beyond numPatterns and hold data, so they travel in the XTRA chunk
    // rather than in the image.
    song.patterns[size_t(cellIndex(2, 63, 3))] = Note{113, 31, 15, 6};
    song.patterns[size_t(cellIndex(97, 10, 2))] = Note{856, 31, 3, 0xFF};
    song.patterns[size_t(cellIndex(99, 63, 3))] = Note{0, 0, 0, 1};

    SliceSet& slices = song.slices[0];
    slices.grid = false;
    slices.gate = false;
    slices.period = 428;
    slices.markCount = 3;
    slices.marks[0] = 0, slices.marks[1] = 240, slices.marks[2] = 610;
    // Starts are derived from the marks and the sample data before saving, so the reloaded set can
    // be compared whole.
    deriveStarts(slices, song.chip.data(), song.samples[0].length);
    song.sliceKeys = 0;
    song.slices[4].period = 320;  // a set without markers still differs from the default

    test::putSample(song, 2, std::vector<int8_t>(600, 5), 100, 400);
    // Every seventh byte of slot 2 gets a low part, which gives the blob a 14-bit sample to carry.
    for (int k = 0; k < 600; k += 7) song.chipLo[slotAddress(2) + size_t(k)] = int8_t(k % 64 - 32);
    song.synths[5] = someSynth(40);
    song.synths[30] = someSynth(64);

    const Blob blob = songBlob(song);
    Document doc;
    ASSERT_EQ(doc.loadState(blob.data(), blob.size()), "");
    EXPECT_EQ(test::songDiff(doc.song, song), "");
    EXPECT_EQ(doc.song.slices[0].startCount, 3);
}

TEST(SongBlob, OnlyNonEmptyPatternsBeyondTheOrderListAreKept) {
    Module song;
    song.patterns[size_t(cellIndex(97, 0, 0))] = Note{0, 0, 0, 1};
    const Blob blob = songBlob(song);
    // An XTRA entry is one pattern-number byte plus 1,024 cell bytes, so one kept pattern adds
    // 1,025 bytes ahead of the chunk's 12-byte trailer.
    ASSERT_EQ(blob.size(), 2108u + 1025u + 12u);
    EXPECT_EQ(blob[2108], 97);

    song.patterns[size_t(cellIndex(97, 0, 0))] = Note{};
    song.patterns[size_t(cellIndex(0, 0, 0))] = Note{214, 1, 0, 0};
    // Once emptied, pattern 97 is left out, and pattern 0 lives in the image, so only the empty
    // XTRA chunk remains.
    EXPECT_EQ(songBlob(song).size(), 2120u);
}

TEST(SongBlob, SlicesAreReadBackFilteredAndDerived) {
    Blob blob = plainImage();
    addChunk(blob, "VK77XTRA", {});
    // The SLC1 payload is version 1, slice keys 0 and two entries.
    addChunk(blob, "VK77SLC1",
             withTail({1, 0, 2}, withTail(sliceEntry(0, 2 | 4, 300, {500, 100, 100, 1000, -4}),
                                          sliceEntry(6, 1, 214, {10}))));
    Document doc;
    ASSERT_EQ(doc.loadState(blob.data(), blob.size()), "");
    const SliceSet& set = doc.song.slices[0];
    // Markers are sorted, duplicates are dropped and so are those outside the 1,000-byte sample,
    // so 500, 100, 100, 1000, -4 become 100, 500.
    EXPECT_EQ(set.markCount, 2);
    EXPECT_EQ(set.marks[0], 100);
    EXPECT_EQ(set.marks[1], 500);
    EXPECT_EQ(set.marks[2], 0);
    // With flags 2 | 4, zero reads true while grid and gate read false.
    EXPECT_FALSE(set.grid);
    EXPECT_TRUE(set.zero);
    EXPECT_FALSE(set.gate);
    EXPECT_EQ(set.period, 300);
    ASSERT_EQ(set.startCount, 2);
    EXPECT_EQ(set.starts[0], 99);  // the crossing between 99 and 100
    EXPECT_EQ(set.starts[1], 499);
    EXPECT_EQ(doc.song.slices[6].markCount, 0);  // an empty slot keeps no markers
    EXPECT_EQ(doc.song.sliceKeys, 0);
}

TEST(SongBlob, SliceKeysLetGoOfSlotsWithoutStartsOrWithASynth) {
    const Blob slicedSlot = sliceEntry(0, 1, 214, {256});
    // The SYN1 payload is version 1, one entry, then the synth entry for slot 0.
    const Blob synth = withTail({1, 1}, synthEntry(0, synthToBytes(someSynth(30))));
    struct Case {
        const char* what;
        Blob slices;
        bool withSynth;
        int keys;
    } cases[] = {
        {"keys on a slot with starts", withTail({1, 0, 1}, slicedSlot), false, 0},
        {"keys on a slot without starts", withTail({1, 5, 1}, slicedSlot), false, -1},
        {"keys on a synth slot", withTail({1, 0, 1}, slicedSlot), true, -1},
    };
    // Slice keys survive only on a slot whose set has starts and which holds no synth; otherwise
    // they read back as -1.
    for (const Case& c : cases) {
        Blob blob = plainImage();
        // SYN1 before SLC1: the chunks may come in any order.
        if (c.withSynth) addChunk(blob, "VK77SYN1", synth);
        addChunk(blob, "VK77SLC1", c.slices);
        Document doc;
        ASSERT_EQ(doc.loadState(blob.data(), blob.size()), "") << c.what;
        EXPECT_EQ(doc.song.sliceKeys, c.keys) << c.what;
        // A synth on slot 0 also drops that slot's markers.
        EXPECT_EQ(doc.song.slices[0].markCount, c.withSynth ? 0 : 1) << c.what;
        EXPECT_EQ(doc.song.synths[0].active, c.withSynth) << c.what;
    }
}

TEST(SongBlob, RefusalsLeaveTheDocumentAlone) {
    const Blob image = plainImage();
    const auto blob = [&](std::initializer_list<std::pair<const char*, Blob>> chunks) {
        Blob b = image;
        for (const auto& [tag, payload] : chunks) addChunk(b, tag, payload);
        return b;
    };
    const Blob synth = synthEntry(1, synthToBytes(someSynth(50)));
    Blob wrongLength = blob({{"VK77FIN1", {1, 0}}});
    // Byte size - 9 is the high byte of the FIN1 chunk's length, so 0x7F makes the length reach
    // back past the blob's start.
    wrongLength[wrongLength.size() - 9] = 0x7F;
    Blob tooFewPatterns = image;  // the song plays pattern 5, which the image does not hold
    // Song length 2, with position 1 playing pattern 5, asks the image for six patterns where it
    // holds one.
    tooFewPatterns[950] = 2;
    tooFewPatterns[953] = 5;
    Blob unevenExtra = image;
    // 1,024 bytes are not a whole number of 1,025-byte XTRA entries.
    addChunk(unevenExtra, "VK77XTRA", Blob(1024));
    test::ModImage sixChannels("6CHN", 1, 6);

    struct Case {
        const char* what;
        Blob data;
        std::string message;
    } cases[] = {
        {"two SYN1 chunks",
         blob({{"VK77SYN1", withTail({1, 1}, synth)}, {"VK77SYN1", withTail({1, 1}, synth)}}), kDamaged},
        {"SLC1 version 2", blob({{"VK77SLC1", {2, 255, 0}}}), kNewer},
        {"FIN1 version 2", blob({{"VK77FIN1", {2, 0}}}), kNewer},
        {"SYN1 version 0", blob({{"VK77SYN1", {0, 0}}}), kNewer},
        {"length past the start", wrongLength, kDamaged},
        {"SLC1 of two bytes", blob({{"VK77SLC1", {1, 255}}}), kDamaged},
        {"SYN1 of one byte", blob({{"VK77SYN1", {1}}}), kDamaged},
        {"XTRA not in whole entries", unevenExtra, kDamaged},
        {"XTRA below numPatterns", blob({{"VK77XTRA", withTail({0}, Blob(1024))}}), kDamaged},
        {"XTRA at 100", blob({{"VK77XTRA", withTail({100}, Blob(1024))}}), kDamaged},
        {"slice keys 31", blob({{"VK77SLC1", {1, 31, 0}}}), kDamaged},
        {"slice entry slot 31", blob({{"VK77SLC1", withTail({1, 255, 1}, sliceEntry(31, 0, 214, {}))}}),
         kDamaged},
        {"slice period 112", blob({{"VK77SLC1", withTail({1, 255, 1}, sliceEntry(0, 0, 112, {}))}}),
         kDamaged},
        {"slice period 857", blob({{"VK77SLC1", withTail({1, 255, 1}, sliceEntry(0, 0, 857, {}))}}),
         kDamaged},
        {"65 markers",
         blob({{"VK77SLC1", withTail({1, 255, 1}, sliceEntry(0, 0, 214, std::vector<int32_t>(65)))}}),
         kDamaged},
        {"markers past the payload", blob({{"VK77SLC1", {1, 255, 1, 0, 0, 214, 0, 2, 0, 0, 0, 0}}}),
         kDamaged},
        {"missing slice entry", blob({{"VK77SLC1", withTail({1, 255, 2}, sliceEntry(0, 0, 214, {}))}}),
         kDamaged},
        {"FIN1 length not the slot's", blob({{"VK77FIN1", withTail({1, 1, 0}, {0xE6, 0x03, 0, 0})}}),
         kDamaged},
        {"FIN1 shorter than it says", blob({{"VK77FIN1", withTail({1, 1, 0}, {0xE8, 0x03, 0, 0, 1})}}),
         kDamaged},
        {"synth bytes refused", blob({{"VK77SYN1", withTail({1, 1}, synthEntry(0, {64, 3}))}}), kDamaged},
        {"synth past the payload", blob({{"VK77SYN1", {1, 1, 0, 40, 0}}}), kDamaged},
        {"SYN1 newer after valid slices", blob({{"VK77SLC1", {1, 255, 0}}, {"VK77SYN1", {3, 0}}}), kNewer},
        {"six-channel image", sixChannels.bytes, "unsupported module ID '6CHN' (needs the channel picker)"},
        {"patterns missing", tooFewPatterns, "truncated pattern data"},
        {"nothing", {}, "file too small for a 31-sample MOD"},
    };
    // Each refusal returns its message and leaves the document as set up. The case with a newer
    // SYN1 after a valid SLC1 shows that nothing is applied until every chunk passes.
    for (const Case& c : cases) {
        LoadedDoc loaded;
        EXPECT_EQ(loaded.load(c.data), c.message) << c.what;
        loaded.expectUntouched(c.what);
    }
}

// Foreign headers go to the foreign reader, whose refusal comes back; a header
// too short for its format is read as a MOD image.
TEST(SongBlob, ForeignModulesAreRecognisedByTheirHeaders) {
    // Builds a zeroed blob of the given size with text copied in at offset.
    const auto at = [](size_t size, size_t offset, const char* text) {
        Blob b(size);
        std::memcpy(b.data() + offset, text, std::strlen(text));
        return b;
    };
    Blob it = at(192, 0, "IMPM");
    it[38] = 0xFF, it[39] = 0xFF;  // 65,535 patterns
    Blob s3m = at(96, 44, "SCRM");
    s3m[37] = 2;  // 512 patterns
    // A foreign header counts only when the file reaches that format's header size: 60 bytes for
    // XM, 192 for IT and 96 for S3M. One byte shorter, the data is read as a MOD image.
    struct Case {
        const char* what;
        Blob data;
        std::string message;
    } cases[] = {
        {"XM", at(60, 0, "Extended Module: "), "XM version 0.00 is not supported (1.02 to 1.04)"},
        {"IT", it, "damaged IT header"},
        {"S3M", s3m, "damaged S3M header"},
        {"short XM", at(59, 0, "Extended Module: "), "file too small for a 31-sample MOD"},
        {"short IT", at(191, 0, "IMPM"), "file too small for a 31-sample MOD"},
        {"short S3M", at(95, 44, "SCRM"), "file too small for a 31-sample MOD"},
    };
    for (const Case& c : cases) {
        LoadedDoc loaded;
        EXPECT_EQ(loaded.load(c.data), c.message) << c.what;
        loaded.expectUntouched(c.what);
    }
}

}  // namespace
}  // namespace vk77
