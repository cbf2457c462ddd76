/*
 * Exercises pickChannels, which turns a MOD image with an unusual tag or channel count into a
 * four-track image. Each output track takes a first source channel and, where that channel's cell
 * is empty, an optional second one. The rewrite keeps the header and sample bytes, renumbers
 * paired blocks, clears unplayed order entries and reports conflicts. The tests also show
 * readSongBlob sending odd four-channel images through the same path. The helpers pickOf, cellOf
 * and tagOf build picks and read cells and tags back out of the output bytes.
 */
#include <gtest/gtest.h>

#include "ModImage.h"
#include "formats/ChannelPick.h"
#include "formats/ModFormat.h"
#include "formats/ModReader.h"
#include "formats/SongBlob.h"

namespace vk77 {
namespace {

using test::ModImage;

// Each pair is (first channel, channel that fills gaps); -1 leaves that part unset, so {-1, -1}
// gives an empty track.
ChannelPick pickOf(std::array<std::pair<int, int>, 4> tracks) {
    ChannelPick pick;
    for (size_t t = 0; t < 4; ++t) pick.tracks[t] = {tracks[t].first, tracks[t].second};
    return pick;
}

Note cellOf(const std::vector<uint8_t>& image, int pattern, int row, int track) {
    // Cells start after the 1084-byte header and take four bytes each, so cell k of the four-track
    // layout sits at 1084 + 4k.
    return modfile::unpackCell(image.data() + 1084 + size_t(cellIndex(pattern, row, track)) * 4);
}

std::string tagOf(const std::vector<uint8_t>& image) {
    // The four tag characters sit at bytes 1080 to 1083.
    return std::string(image.begin() + 1080, image.begin() + 1084);
}

TEST(ChannelPick, FoldsChosenChannelsIntoFourTracks) {
    ModImage image("6CHN", 1, 6);
    image.bytes[0] = 'S';
    // Slot 0 is paired with the four bytes appended below; the output must keep them and the
    // loaded song reports length 4.
    image.slot(0, 2);
    image.append({1, 2, 3, 4});
    image.cell(0, 0, 0, 0x11, 0xAC, 0x2C, 0x30);  // slot 18, period 428, C30
    image.cell(0, 0, 4, 0x01, 0x1D, 0x10, 0x00);  // busy beside channel 0: a conflict
    // Channel 0 is empty on this row, so its gap is filled from channel 4: period 0xD6 = 214, and
    // sample 2 comes from the high nibble of 0x20.
    image.cell(0, 1, 4, 0x00, 0xD6, 0x20, 0x00);  // channel 0 is empty here
    image.cell(0, 2, 5, 0x00, 0x00, 0x0E, 0x12);  // E12 stays: six-channel files have no quirks
    // Channel 1 is routed to track 3 by the pick below.
    image.cell(0, 3, 1, 0x00, 0x00, 0x0F, 0x01);
    std::vector<uint8_t> out;
    int conflicts = -1;
    // Track 0 takes channel 0 with gaps filled from 4, track 1 takes channel 5, track 2 stays
    // empty and track 3 takes channel 1.
    ASSERT_EQ(pickChannels(image.bytes.data(), image.bytes.size(),
                           pickOf({{{0, 4}, {5, -1}, {-1, -1}, {1, -1}}}), out, &conflicts),
              "");
    // Only row 0 has channels 0 and 4 both busy; the first channel wins there.
    EXPECT_EQ(conflicts, 1);
    // 1084-byte header, one 1024-byte pattern (64 rows × 4 tracks × 4 bytes), then the 4 sample
    // bytes.
    ASSERT_EQ(out.size(), 1084u + 1024u + 4u);
    EXPECT_EQ(tagOf(out), "M.K.");
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + 1080, image.bytes.begin()));
    EXPECT_EQ(std::vector<uint8_t>(out.end() - 4, out.end()), (std::vector<uint8_t>{1, 2, 3, 4}));
    EXPECT_EQ(cellOf(out, 0, 0, 0), (Note{428, 18, 12, 0x30}));
    EXPECT_EQ(cellOf(out, 0, 1, 0), (Note{214, 2, 0, 0}));
    EXPECT_EQ(cellOf(out, 0, 2, 1), (Note{0, 0, 14, 0x12}));
    EXPECT_EQ(cellOf(out, 0, 3, 3), (Note{0, 0, 15, 1}));
    EXPECT_EQ(cellOf(out, 0, 3, 2), Note{});

    Module song;
    ASSERT_EQ(loadMod(out.data(), out.size(), song), "");
    EXPECT_EQ(song.name, "S");
    EXPECT_EQ(song.samples[0].length, 4);
}

TEST(ChannelPick, PairedBlocksBecomeOnePattern) {
    // Per the cell comments, FLT8 stores each eight-channel pattern as two four-channel blocks:
    // block 2k holds channels 0–3 of pattern k and block 2k+1 holds channels 4–7.
    ModImage image("FLT8", 6, 4);
    image.bytes[950] = 3;
    // The song is three positions long and plays the first blocks of patterns 0, 1 and 2.
    image.bytes[952] = 0, image.bytes[953] = 2, image.bytes[954] = 4;
    image.cell(3, 7, 1, 0x00, 0x00, 0x0E, 0x61);  // pattern 1's channel 5: E removed
    image.cell(2, 8, 0, 0x00, 0x00, 0x0F, 0x40);  // pattern 1's channel 0: speed only
    std::vector<uint8_t> out;
    ASSERT_EQ(pickChannels(image.bytes.data(), image.bytes.size(),
                           pickOf({{{5, -1}, {0, -1}, {-1, -1}, {7, -1}}}), out),
              "");
    EXPECT_EQ(tagOf(out), "M.K.");
    ASSERT_EQ(out.size(), 1084u + 3 * 1024u);
    // Order entries that named blocks 0, 2 and 4 now name patterns 0, 1 and 2.
    EXPECT_EQ(std::vector<uint8_t>(out.begin() + 952, out.begin() + 955), (std::vector<uint8_t>{0, 1, 2}));
    EXPECT_EQ(cellOf(out, 1, 7, 0), Note{});
    EXPECT_EQ(cellOf(out, 1, 8, 1), (Note{0, 0, 15, 31}));
}

TEST(ChannelPick, TagsAndQuirksFollowTheSource) {
    // Each case gives the source tag, the offset of its cell data (FA04 starts 4 bytes later), the
    // tag written out, and what a D 32 on channel 0 becomes: N.T., M&K! and FEST lose the
    // parameter, EXO4 turns into FLT4, FA04 and 8CHN into M.K.
    const struct {
        const char* tag;
        size_t offset;
        const char* picked;
        Note cell;  // what a D 32 on the first channel becomes
    } cases[] = {
        {"M.K.", 1084, "M.K.", {0, 0, 13, 0x32}}, {"FLT4", 1084, "FLT4", {0, 0, 13, 0x32}},
        {"EXO4", 1084, "FLT4", {0, 0, 13, 0x32}}, {"N.T.", 1084, "N.T.", {0, 0, 13, 0}},
        {"M&K!", 1084, "M&K!", {0, 0, 13, 0}},    {"FEST", 1084, "FEST", {0, 0, 13, 0}},
        {"FA04", 1088, "M.K.", {0, 0, 13, 0x32}}, {"8CHN", 1084, "M.K.", {0, 0, 13, 0x32}},
    };
    for (const auto& c : cases) {
        const size_t channels = std::string(c.tag) == "8CHN" ? 8 : 4;
        ModImage image(c.tag, 1, channels, c.offset);
        image.cell(0, 0, 0, 0, 0, 0x0D, 0x32);
        std::vector<uint8_t> out;
        ASSERT_EQ(pickChannels(image.bytes.data(), image.bytes.size(), ChannelPick{}, out), "") << c.tag;
        EXPECT_EQ(tagOf(out), c.picked) << c.tag;
        EXPECT_EQ(cellOf(out, 0, 0, 0), c.cell) << c.tag;
        Module song;
        EXPECT_EQ(loadMod(out.data(), out.size(), song), "") << c.tag;
    }
    // Sixty-five patterns exceed what M.K. covers, so the output carries M!K!.
    ModImage many("6CHN", 65, 6);
    many.bytes[950] = 65;
    for (int k = 0; k < 65; ++k) many.bytes[952 + size_t(k)] = uint8_t(k);
    std::vector<uint8_t> out;
    ASSERT_EQ(pickChannels(many.bytes.data(), many.bytes.size(), ChannelPick{}, out), "");
    EXPECT_EQ(tagOf(out), "M!K!");
}

TEST(ChannelPick, RefusesBadPicksAndImages) {
    // Six channels, so 0..5 are valid. The four refused picks are a first channel out of range, a
    // second out of range, a second with no first, and a second equal to its first. The accepted
    // case shows that negative values of any size mean "none" and that one channel may feed two
    // tracks.
    const ModImage image("6CHN", 1, 6);
    const struct {
        ChannelPick pick;
        const char* error;
    } cases[] = {
        {pickOf({{{6, -1}, {1, -1}, {2, -1}, {3, -1}}}), "bad channel pick"},
        {pickOf({{{0, 6}, {1, -1}, {2, -1}, {3, -1}}}), "bad channel pick"},
        {pickOf({{{-1, 2}, {1, -1}, {2, -1}, {3, -1}}}), "bad channel pick"},
        {pickOf({{{0, 0}, {1, -1}, {2, -1}, {3, -1}}}), "bad channel pick"},
        {pickOf({{{-5, -1}, {5, 4}, {5, -1}, {3, -7}}}), ""},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> out;
        EXPECT_EQ(pickChannels(image.bytes.data(), image.bytes.size(), c.pick, out), c.error);
    }
    std::vector<uint8_t> out;
    // 1000 bytes cannot hold the 1084-byte header.
    EXPECT_EQ(pickChannels(image.bytes.data(), 1000, ChannelPick{}, out),
              "file too small for a 31-sample MOD");
    // One byte short of the last pattern's end.
    EXPECT_EQ(pickChannels(image.bytes.data(), image.bytes.size() - 1, ChannelPick{}, out),
              "file is cut short inside the pattern data");
}

// A file may hold only the patterns its song plays; entries beyond the song
// that name others are cleared.
TEST(ChannelPick, FilesHoldingOnlyPlayedPatterns) {
    ModImage image("8CHN", 1, 8);
    // Order entry 1 names pattern 7, but it lies past the song length, so it is cleared and only
    // pattern 0 is counted.
    image.bytes[953] = 7;
    image.slot(0, 1);
    image.append({9, 9});
    std::vector<uint8_t> out;
    ASSERT_EQ(pickChannels(image.bytes.data(), image.bytes.size(), ChannelPick{}, out), "");
    EXPECT_EQ(out[953], 0);
    // The header, one pattern, then the two sample bytes written right after that single pattern.
    EXPECT_EQ(out.size(), 1084u + 1024u + 2u);
}

// readSongBlob rewrites FA04 to M.K. and drops unplayed patterns from the count, but it sends
// six-channel images back with an error.
TEST(ChannelPick, SavedSongsLoadOddFourChannelImagesThroughIt) {
    ModImage fa04("FA04", 1, 4, 1088);
    fa04.cell(0, 5, 2, 0x00, 0xD6, 0x00, 0x00);
    Module song;
    ASSERT_EQ(readSongBlob(fa04.bytes.data(), fa04.bytes.size(), song), "");
    EXPECT_EQ(song.tag, "M.K.");
    EXPECT_EQ(song.patterns[size_t(cellIndex(0, 5, 2))].period, 214);

    ModImage playedOnly("M.K.", 1);
    playedOnly.bytes[953] = 9;
    ASSERT_EQ(readSongBlob(playedOnly.bytes.data(), playedOnly.bytes.size(), song), "");
    EXPECT_EQ(song.numPatterns, 1);

    const ModImage six("6CHN", 1, 6);
    EXPECT_EQ(readSongBlob(six.bytes.data(), six.bytes.size(), song),
              "unsupported module ID '6CHN' (needs the channel picker)");
}

}  // namespace
}  // namespace vk77
