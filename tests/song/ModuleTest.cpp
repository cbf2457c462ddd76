/*
 * Checks the default Module, the chip address layout, how slotIs14Bit reads the low plane, and
 * that clearSong brings back a default song, also after a move.
 */
#include <gtest/gtest.h>

#include "song/Module.h"

namespace vk77 {

TEST(Module, DefaultIsOneEmptyPatternPlayedOnce) {
    const Module song;
    EXPECT_EQ(song.songLength, 1);
    EXPECT_EQ(song.orders[0], 0);
    EXPECT_EQ(song.numPatterns, 1);
    EXPECT_EQ(song.sliceKeys, -1);
    EXPECT_EQ(song.tag, "M.K.");
    for (const SampleHdr& h : song.samples) EXPECT_EQ(h.loopLength, 2);
    // cellIndex(99, 63, 3) is the last entry, so the pattern array ends exactly at that cell.
    EXPECT_EQ(cellIndex(99, 63, 3), int(song.patterns.size()) - 1);
}

TEST(Module, SpecialRegionsLieAboveEverySlot) {
    // The silent region starts past the last slot's region, the synth wave buffers start past the
    // silent region's kSynthWaveBytes, and all kTracks buffers end inside the chip.
    EXPECT_GE(kSilentAddress, slotAddress(kSlots - 1) + kSlotRegion);
    EXPECT_GE(kSynthWaveAddress, kSilentAddress + kSynthWaveBytes);
    EXPECT_LE(kSynthWaveAddress + kTracks * kSynthWaveBytes, kChipSize);
}

TEST(Module, SlotIs14BitOnlyWhereItsLowPlaneHasData) {
    Module song;
    song.samples[2].length = 100;
    EXPECT_FALSE(slotIs14Bit(song, 2));
    // Only low-plane bytes within the sample's length count: byte 100 of a 100-byte sample is
    // ignored, byte 99 is not.
    song.chipLo[slotAddress(2) + 100] = 5;  // past the sample's end
    EXPECT_FALSE(slotIs14Bit(song, 2));
    song.chipLo[slotAddress(2) + 99] = -1;
    EXPECT_TRUE(slotIs14Bit(song, 2));
}

TEST(Module, ClearSongGivesTheDefaultSongBack) {
    Module song;
    song.name = "used";
    song.samples[4].length = 8;
    song.synths[1].active = true;
    song.slices[3].markCount = 2;
    song.sliceKeys = 3;
    song.songLength = 9;
    song.orders[7] = 5;
    song.numPatterns = 6;
    song.patterns[500].period = 428;
    song.chip[kChipSize - 1] = 1;
    song.chipLo[0] = -1;
    song.tag = "FLT4";
    clearSong(song);
    const Module fresh;
    EXPECT_EQ(song.name, fresh.name);
    EXPECT_EQ(song.samples, fresh.samples);
    EXPECT_EQ(song.synths, fresh.synths);
    EXPECT_EQ(song.slices[3].markCount, 0);
    EXPECT_EQ(song.sliceKeys, fresh.sliceKeys);
    EXPECT_EQ(song.songLength, fresh.songLength);
    EXPECT_EQ(song.orders, fresh.orders);
    EXPECT_EQ(song.numPatterns, fresh.numPatterns);
    EXPECT_TRUE(song.patterns == fresh.patterns);
    EXPECT_TRUE(song.chip == fresh.chip);
    EXPECT_TRUE(song.chipLo == fresh.chipLo);
    EXPECT_EQ(song.tag, fresh.tag);

    Module moved = std::move(song);
    // clearSong rebuilds the chip at kChipSize rather than relying on the storage being still
    // there.
    clearSong(song);  // a moved-from song has no planes left to reuse
    EXPECT_EQ(song.chip.size(), kChipSize);
}

}  // namespace vk77
