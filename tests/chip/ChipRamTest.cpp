#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "chip/ChipRam.h"

namespace vk77 {
namespace {

// Inverted bytes come back as the song has them, or as they stood after any
// earlier number of inversions, whether or not the journal ran over.
TEST(ChipRam, RewindsTheInvertLoopsChangesOnly) {
    auto song = std::make_unique<Module>();
    for (uint32_t a = 0; a < 64; ++a) {
        song->chip[a] = int8_t(a * 3 - 90);
        song->chipLo[a] = int8_t(a % 2 ? -128 : int(a) - 20);
    }
    const std::vector<uint32_t> walk = {5, 6, 7, 5, 9, 0x400005};  // the last wraps onto byte 5
    for (const size_t extra : {size_t(0), kInversionJournal}) {
        SCOPED_TRACE(extra);
        auto chip = std::make_unique<ChipRam>();
        chip->load(*song);
        for (const uint32_t a : walk) chip->invert(a);
        const std::vector<int8_t> afterTwo = [&] {
            ChipRam reference;
            reference.load(*song);
            reference.invert(5);
            reference.invert(6);
            return std::vector<int8_t>(reference.chip.begin(), reference.chip.begin() + 64);
        }();
        for (size_t k = 0; k < extra; ++k) chip->invert(40);  // an even count: byte 40 ends as it was
        chip->rewind(*song, 2);
        EXPECT_EQ(std::vector<int8_t>(chip->chip.begin(), chip->chip.begin() + 64), afterTwo);
        EXPECT_EQ(chip->inversions(), 2u);
        chip->rewind(*song, 0);
        EXPECT_EQ(chip->chip, song->chip);
        EXPECT_EQ(chip->chipLo, song->chipLo);
        // Playing the same inversions again follows the journal, and a rewind
        // can go as far as it reaches; a different one replaces its rest.
        for (const uint32_t a : {5u, 6u, 7u}) chip->invert(a);
        chip->rewind(*song, 4);
        EXPECT_EQ(chip->chip[5], song->chip[5]);
        EXPECT_EQ(chip->chip[7], int8_t(~song->chip[7]));
        chip->rewind(*song, 1);
        chip->invert(9);
        chip->rewind(*song, 4);
        EXPECT_EQ(chip->inversions(), 2u);
        EXPECT_EQ(chip->chip[9], int8_t(~song->chip[9]));
    }
}

}  // namespace
}  // namespace vk77
