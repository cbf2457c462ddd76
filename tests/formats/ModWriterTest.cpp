/*
 * Checks that saveMod packs a Module into a ProTracker image byte for byte as loadMod unpacks it,
 * and that ptSafeJson reports what such an export loses. reload and busySong feed the round trips.
 * busySong fills every stored field from a seeded generator, so a seed gives the same song on each
 * run, and reload saves the song and loads it back. The safety tests parse the JSON into a Report
 * and compare its issues and notes as ordered lists, reading the same song once as 8-bit and once
 * as 14-bit.
 */
#include <gtest/gtest.h>

#include <random>

#include "ModImage.h"
#include "formats/ModReader.h"
#include "formats/ModWriter.h"
#include "formats/PtSafe.h"
#include "json/Json.h"

namespace vk77 {
namespace {

// The load error is checked with EXPECT rather than ASSERT, so a failed load still returns
// whatever loadMod left in the module, and the caller's comparison shows the difference.
Module reload(const Module& song) {
    const std::vector<uint8_t> image = saveMod(song);
    Module back;
    EXPECT_EQ(loadMod(image.data(), image.size(), back), "");
    return back;
}

// Every field a MOD holds, busy, within the model's invariants.
Module busySong(uint32_t seed) {
    std::mt19937 rng(seed);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    Module song;
    song.name = "busy song " + std::to_string(seed);
    song.numPatterns = pick(1, kMaxPatterns);
    // More than 64 patterns need the M!K! tag, so the expected tag follows the drawn count.
    song.tag = song.numPatterns > 64 ? "M!K!" : "M.K.";
    song.songLength = uint16_t(pick(1, kMaxOrders));
    // Every order entry names an existing pattern. The first entry is then forced to the last
    // pattern, so the highest entry is numPatterns - 1, which is how a MOD reader counts the
    // stored patterns.
    for (uint8_t& order : song.orders) order = uint8_t(pick(0, song.numPatterns - 1));
    song.orders[0] = uint8_t(song.numPatterns - 1);
    // Each field is drawn over the full width a MOD cell stores: a 12-bit period, a 5-bit sample,
    // a 4-bit command and an 8-bit parameter.
    for (int c = 0; c < song.numPatterns * kCellsPerPattern; ++c)
        song.patterns[size_t(c)] =
            Note{uint16_t(pick(0, 0xFFF)), uint8_t(pick(0, 31)), uint8_t(pick(0, 15)), uint8_t(pick(0, 255))};
    for (int s = 0; s < kSlots; ++s) {
        SampleHdr& h = song.samples[s];
        h.name = std::string(size_t(pick(0, 22)), char(pick(32, 126)));
        // Lengths are doubled because headers store words. Slot 0 may reach kMaxSampleLength
        // bytes, and the other slots at most 4000.
        h.length = pick(0, s == 0 ? kMaxSampleLength / 2 : 2000) * 2;
        h.finetune = int8_t(pick(0, 15));
        h.volume = uint8_t(pick(0, 64));
        // A loop is drawn only when the sample has at least two words. Its start is even and at
        // most length - 4, and its length runs from 4 bytes to the end of the sample; for example,
        // length 100 allows starts 0 to 96.
        if (h.length >= 4 && pick(0, 1) == 1) {
            h.loopStart = pick(0, h.length / 2 - 2) * 2;
            h.loopLength = pick(2, (h.length - h.loopStart) / 2) * 2;
        }
        for (int k = 0; k < h.length; ++k) song.chip[slotAddress(s) + uint32_t(k)] = int8_t(pick(-128, 127));
        // When the header keeps a one-word loop, its first two sample bytes are zeroed, keeping
        // the model's invariant for such samples.
        if (h.loopLength == 2 && h.length >= 2) song.chip[slotAddress(s)] = song.chip[slotAddress(s) + 1] = 0;
    }
    return song;
}

// The 2108 bytes are the 1084-byte header plus one 1024-byte four-channel pattern and no sample
// data. Byte 950 is the song length and byte 951 the restart byte.
TEST(ModWriter, DefaultSongIsTheSmallestMod) {
    const std::vector<uint8_t> image = saveMod(Module{});
    ASSERT_EQ(image.size(), 2108u);
    EXPECT_EQ(image[950], 1);
    EXPECT_EQ(image[951], 127);
    EXPECT_EQ(std::string(image.begin() + 1080, image.begin() + 1084), "M.K.");
    EXPECT_EQ(image[20 + 29], 1);  // idle loop of one word
    EXPECT_EQ(ptSafeJson(Module{}, true),
              R"({"safe":true,"issues":[],"notes":["0 bytes of samples in chip RAM"]})");
}

TEST(ModWriter, CellsAndHeadersPackAsTheReaderUnpacks) {
    Module song;
    // When packed, the period's high nibble shares byte 0 with the sample's high bit, and byte 2
    // holds the sample's low nibble above the command: 0xABC, 0x1F, 0xE become 1A BC FE.
    song.patterns[cellIndex(0, 1, 2)] = Note{0xABC, 0x1F, 0xE, 0x93};
    SampleHdr& h = song.samples[30];
    h = SampleHdr{"last", 400, 100, 200, 15, 64};
    const std::vector<uint8_t> image = saveMod(song);
    // Pattern data starts at 1084. Row 1, channel 2 is cell 1 * 4 + 2 = 6, and each cell is four
    // bytes.
    const uint8_t* cell = image.data() + 1084 + (4 + 2) * 4;
    EXPECT_EQ(std::vector<uint8_t>(cell, cell + 4), (std::vector<uint8_t>{0x1A, 0xBC, 0xFE, 0x93}));
    // Headers follow the 20-byte title, 30 bytes each. Bytes 22 to 29 hold length 400 as 200
    // words, finetune 15, volume 64, loop start 100 as 50 words and loop length 200 as 100 words.
    const uint8_t* hdr = image.data() + 20 + 30 * 30;
    EXPECT_EQ(std::vector<uint8_t>(hdr + 22, hdr + 30),
              (std::vector<uint8_t>{0, 200, 15, 64, 0, 50, 0, 100}));
    // The one sample's 400 bytes follow the single pattern.
    EXPECT_EQ(image.size(), 2108u + 400);
}

TEST(ModWriter, BusySongsSurviveSavingAndLoading) {
    for (uint32_t seed : {1u, 2u, 3u, 4u}) {
        const Module song = busySong(seed);
        const std::vector<uint8_t> image = saveMod(song);
        size_t sampleBytes = 0;
        for (const SampleHdr& h : song.samples) sampleBytes += size_t(h.length);
        // The image is exactly the header, one 1024-byte block per pattern and every sample's
        // bytes, with nothing padded or dropped.
        EXPECT_EQ(image.size(), 1084 + 1024 * size_t(song.numPatterns) + sampleBytes);
        test::expectSameSong(reload(song), song);
    }
}

// The written tag depends on the pattern count alone: up to 64 patterns give M.K. and more give
// M!K!, whatever tag the song was loaded with.
TEST(ModWriter, TagFollowsThePatternCount) {
    const struct {
        const char* loadedAs;
        int patterns;
        const char* written;
    } cases[] = {{"M.K.", 64, "M.K."}, {"M.K.", 65, "M!K!"}, {"FLT4", 1, "M.K."}, {"M!K!", 2, "M.K."}};
    for (const auto& c : cases) {
        Module song;
        song.tag = c.loadedAs;
        song.numPatterns = c.patterns;
        const std::vector<uint8_t> image = saveMod(song);
        EXPECT_EQ(std::string(image.begin() + 1080, image.begin() + 1084), c.written) << c.patterns;
    }
}

// The same image could come back from any four-track tag; its effects were repaired on reading.
TEST(ModWriter, ForeignTagReadsBackAsProTracker) {
    test::ModImage flt("FLT4");
    Module song;
    ASSERT_EQ(loadMod(flt.bytes.data(), flt.bytes.size(), song), "");
    EXPECT_EQ(reload(song).tag, "M.K.");
}

struct Report {
    bool safe = false;
    std::vector<std::string> issues, notes;
};

// Expects exactly three members (safe, issues, notes) and copies the two string lists in their
// order.
Report report(const Module& song, bool fourteenBit) {
    Json json;
    EXPECT_TRUE(parseJson(ptSafeJson(song, fourteenBit), json, nullptr));
    EXPECT_EQ(json.members.size(), 3u);
    Report r;
    r.safe = json.flag("safe", false);
    for (const Json& issue : json.get("issues")->items) r.issues.push_back(issue.text);
    for (const Json& note : json.get("notes")->items) r.notes.push_back(note.text);
    return r;
}

TEST(PtSafe, IssuesAndNotes) {
    Module song;
    song.numPatterns = 65;
    // Slot 0 is one word past ProTracker 2.3D's limit and slot 1 is exactly at it, so only sample
    // 1 (counting from 1) is reported.
    song.samples[0].length = 65536;
    song.samples[1].length = 65534;
    song.samples[3].length = 10;
    // A nonzero low byte makes slot 3 a 14-bit sample, which only the 14-bit report flags.
    song.chipLo[slotAddress(3) + 9] = 1;
    song.synths[2].active = true;
    song.synths[11].active = true;
    // Patterns 70 and 99 lie beyond numPatterns, hold data and appear in no order, so they are
    // noted as not exported.
    song.patterns[cellIndex(70, 5, 1)].param = 1;
    song.patterns[cellIndex(99, 63, 3)].period = 856;
    song.patterns[cellIndex(10, 0, 0)].sample = 1;  // below numPatterns, in no position
    // Slots are named from 1. The chip total is 65536 + 65534 + 10 = 131080 bytes.
    const std::vector<std::string> issues = {
        "synth slots 3, 12 will export as a sample rendered at C-3 (other notes by resampling, no live "
        "modulation)",
        "sample 1 is 65536 bytes; ProTracker 2.3D keeps the first 65534"};
    const std::vector<std::string> notes = {
        "65 patterns: saved as M!K!, which needs ProTracker 2.3 or later",
        "patterns 70, 99 not in the order list: not exported (kept in the project)",
        "131080 bytes of samples in chip RAM"};

    // In the 8-bit reading, the synth and length issues alone make the song unsafe. The 65
    // patterns add the M!K! note.
    const Report eightBit = report(song, false);
    EXPECT_FALSE(eightBit.safe);
    EXPECT_EQ(eightBit.issues, issues);
    EXPECT_EQ(eightBit.notes, notes);

    // The 14-bit reading puts the 14-bit issue in front of the other two and leaves the notes
    // unchanged.
    const Report fourteenBit = report(song, true);
    EXPECT_EQ(fourteenBit.issues.size(), 3u);
    EXPECT_EQ(fourteenBit.issues[0], "14-bit sample 4 will export as 8-bit (a .mod holds 8 bits)");
    EXPECT_EQ(fourteenBit.notes, notes);
}

TEST(PtSafe, SingularFormsAndSafeSongs) {
    Module song;
    song.numPatterns = 64;
    song.synths[2].active = true;
    // A command alone is enough for pattern 80 to count as holding data.
    song.patterns[cellIndex(80, 0, 0)].cmd = 0xF;
    song.samples[6].length = 12;
    song.chipLo[slotAddress(6)] = -3;
    song.samples[7].length = 6;
    song.chipLo[slotAddress(7)] = 2;
    // Here one synth slot and one stray pattern take the singular form, while the two 14-bit slots
    // still share one plural line. The chip total is 12 + 6 = 18 bytes.
    const Report withSynth = report(song, true);
    EXPECT_EQ(withSynth.issues,
              (std::vector<std::string>{"14-bit samples 7, 8 will export as 8-bit (a .mod holds 8 bits)",
                                        "synth slot 3 will export as a sample rendered at C-3 (other notes "
                                        "by resampling, no live modulation)"}));
    const std::vector<std::string> notes = {
        "pattern 80 not in the order list: not exported (kept in the project)",
        "18 bytes of samples in chip RAM"};
    EXPECT_EQ(withSynth.notes, notes);

    // Without the synth and read as 8-bit, no issue remains, so the song is safe even though notes
    // are still given.
    song.synths[2].active = false;
    const Report safe = report(song, false);
    EXPECT_TRUE(safe.safe);
    EXPECT_TRUE(safe.issues.empty());
    EXPECT_EQ(safe.notes, notes);
}

}  // namespace
}  // namespace vk77
