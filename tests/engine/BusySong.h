// The engine tests' busy four-track song built in code: notes and effects on
// every row of tracks 0..2, and on track 3 one long sample started once and
// then only bent, shaken and faded, so a wrong byte position after a chase is
// audible.
#pragma once

#include <cstdint>
#include <random>

#include "song/Module.h"

namespace vk77::test {

inline Module busySong() {
    Module song;
    std::mt19937 random(1977);
    const auto fill = [&](int slot, int length, int loopStart, int loopLength, auto value) {
        SampleHdr& h = song.samples[size_t(slot - 1)];
        h.length = length;
        h.loopStart = loopStart;
        h.loopLength = loopLength;
        h.volume = 64;
        for (int k = 0; k < length; ++k) song.chip[slotAddress(slot - 1) + uint32_t(k)] = int8_t(value(k));
    };
    fill(1, 12000, 4000, 8000, [&](int k) { return (k * 3) % 200 - 100 + int(random() % 16); });  // noisy saw
    fill(2, 6000, 0, 2, [&](int k) { return (k / 20) % 2 ? 90 : -90; });     // one-shot square
    fill(3, 2048, 0, 2048, [&](int) { return int(random() % 256) - 128; });  // looped noise
    fill(4, 120000, 0, 2, [](int k) { return (k / 3) % 251 - 125; });        // long ramp

    constexpr uint16_t kNotes[] = {428, 381, 339, 320, 285, 254, 226, 214, 856, 570, 453, 160};
    constexpr uint8_t kEffects[][2] = {{0x0, 0x37}, {0x4, 0x46}, {0xA, 0x02}, {0x1, 0x03},
                                       {0x2, 0x04}, {0x7, 0x35}, {0x9, 0x08}, {0xC, 0x30},
                                       {0xE, 0x93}, {0x6, 0x01}, {0xE, 0xF5}, {0x3, 0x10}};
    constexpr uint8_t kLongEffects[][2] = {{0x4, 0x38}, {0xA, 0x10}, {0x6, 0x01}, {0x1, 0x01}, {0x2, 0x01}};
    song.numPatterns = 3;
    song.songLength = 4;
    song.orders = {0, 1, 2, 1};
    for (int p = 0; p < 3; ++p) {
        for (int r = 0; r < kRows; ++r) {
            for (int t = 0; t < 3; ++t) {
                const int i = p * 7 + r * 5 + t * 3;
                const auto& fx = kEffects[i % 12];
                song.patterns[size_t(cellIndex(p, r, t))] =
                    Note{kNotes[(i + r) % 12], uint8_t(t + 1), fx[0], fx[1]};
            }
            const auto& fx = kLongEffects[(p + r) % 5];
            song.patterns[size_t(cellIndex(p, r, 3))] = Note{0, 0, fx[0], fx[1]};
        }
    }
    song.patterns[size_t(cellIndex(0, 0, 3))] = Note{428, 4, 0xC, 0x40};
    return song;
}

}  // namespace vk77::test
