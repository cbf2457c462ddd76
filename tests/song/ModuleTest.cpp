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
    EXPECT_EQ(cellIndex(99, 63, 3), int(song.patterns.size()) - 1);
}

TEST(Module, SpecialRegionsLieAboveEverySlot) {
    EXPECT_GE(kSilentAddress, slotAddress(kSlots - 1) + kSlotRegion);
    EXPECT_GE(kSynthWaveAddress, kSilentAddress + kSynthWaveBytes);
    EXPECT_LE(kSynthWaveAddress + kTracks * kSynthWaveBytes, kChipSize);
}

TEST(Module, SlotIs14BitOnlyWhereItsLowPlaneHasData) {
    Module song;
    song.samples[2].length = 100;
    EXPECT_FALSE(slotIs14Bit(song, 2));
    song.chipLo[slotAddress(2) + 100] = 5;  // past the sample's end
    EXPECT_FALSE(slotIs14Bit(song, 2));
    song.chipLo[slotAddress(2) + 99] = -1;
    EXPECT_TRUE(slotIs14Bit(song, 2));
}

}  // namespace vk77
