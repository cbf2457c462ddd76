// Builds raw MOD images byte by byte, so the reader's tests do not lean on the writer.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "song/Module.h"

namespace vk77::test {

struct ModImage {
    std::vector<uint8_t> bytes;
    size_t patternOffset = 1084;
    size_t channels = 4;

    explicit ModImage(const char* tag = "M.K.", int patterns = 1, size_t channelsPerRow = 4,
                      size_t offset = 1084)
        : bytes(offset + size_t(patterns) * channelsPerRow * 256),
          patternOffset(offset),
          channels(channelsPerRow) {
        std::memcpy(bytes.data() + 1080, tag, 4);
        bytes[950] = 1;
    }

    uint8_t* header(int slot) { return bytes.data() + 20 + size_t(slot) * 30; }

    void word(uint8_t* at, int value) {
        at[0] = uint8_t(value >> 8);
        at[1] = uint8_t(value);
    }

    // Lengths in words, as the file stores them.
    void slot(int slot, int lengthWords, int loopStartWords = 0, int loopLengthWords = 1, int volume = 64,
              int finetune = 0) {
        uint8_t* h = header(slot);
        word(h + 22, lengthWords);
        h[24] = uint8_t(finetune);
        h[25] = uint8_t(volume);
        word(h + 26, loopStartWords);
        word(h + 28, loopLengthWords);
    }

    void cell(int pattern, int row, int channel, uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3) {
        uint8_t* c = bytes.data() + patternOffset +
                     ((size_t(pattern) * 64 + size_t(row)) * channels + size_t(channel)) * 4;
        c[0] = b0, c[1] = b1, c[2] = b2, c[3] = b3;
    }

    void append(const std::vector<uint8_t>& data) { bytes.insert(bytes.end(), data.begin(), data.end()); }
};

// Everything a MOD file carries; the low plane, synths and slices are not in it.
inline void expectSameSong(const Module& a, const Module& b) {
    EXPECT_EQ(a.name, b.name);
    for (int s = 0; s < kSlots; ++s) EXPECT_EQ(a.samples[s], b.samples[s]) << "slot " << s + 1;
    EXPECT_EQ(a.songLength, b.songLength);
    EXPECT_EQ(a.orders, b.orders);
    EXPECT_EQ(a.numPatterns, b.numPatterns);
    EXPECT_TRUE(a.patterns == b.patterns);
    EXPECT_TRUE(a.chip == b.chip);
    EXPECT_EQ(a.tag, b.tag);
}

}  // namespace vk77::test
