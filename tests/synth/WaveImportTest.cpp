#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>

#include "synth/WaveImport.h"

namespace vk77 {
namespace {

constexpr double kTwoPi = 6.283185307179586;

TEST(WaveImport, LongerAudioGivesMoreShorterWaves) {
    const struct {
        size_t frames;
        int waves, bytes;
    } cases[] = {
        {2, 1, 1024},        {3000, 1, 1024},    {4096, 1, 1024},    {4097, 2, 1024},    {100000, 48, 1024},
        {264191, 128, 1024}, {264192, 129, 512}, {500000, 244, 512}, {524287, 255, 512}, {2000000, 255, 512},
    };
    for (const auto& c : cases) {
        std::vector<float> audio(c.frames);
        for (size_t k = 0; k < c.frames; ++k) audio[k] = float(std::sin(0.01 * double(k)));
        const WaveTable t = wavetableFromAudio(audio.data(), audio.size());
        EXPECT_EQ(t.waves, c.waves) << c.frames;
        EXPECT_EQ(t.waveBytes, c.bytes) << c.frames;
        EXPECT_EQ(t.bytes.size(), size_t(c.waves * c.bytes)) << c.frames;
    }
}

// One cycle, stretched (shorter than the wave) or averaged (longer), keeps its shape,
// loses its offset and reaches full scale.
TEST(WaveImport, ASingleCycleKeepsItsShape) {
    for (size_t frames : {size_t(300), size_t(4000)}) {
        std::vector<float> audio(frames);
        for (size_t k = 0; k < frames; ++k)
            audio[k] = float(0.3 + 0.2 * std::sin(kTwoPi * double(k) / double(frames)));
        const WaveTable t = wavetableFromAudio(audio.data(), audio.size());
        ASSERT_EQ(t.bytes.size(), 1024u);
        for (int j = 0; j < 1024; j += 37)
            EXPECT_NEAR(t.bytes[size_t(j)], 127.0 * std::sin(kTwoPi * j / 1024.0), 2.0) << frames << " " << j;
        EXPECT_EQ(*std::max_element(t.bytes.begin(), t.bytes.end()), 127);
    }
}

// Windows spread over long audio: a rising level shows in later waves, and silence or
// damaged values stay silent.
TEST(WaveImport, LongAudioIsSpreadAndDamageIsSilence) {
    std::vector<float> audio(1000000);
    for (size_t k = 0; k < audio.size(); ++k)
        audio[k] = float(double(k) / double(audio.size()) * std::sin(kTwoPi * double(k) / 512.0));
    const WaveTable t = wavetableFromAudio(audio.data(), audio.size());
    auto peak = [&](int wave) {
        const auto from = t.bytes.begin() + wave * t.waveBytes;
        return std::abs(*std::max_element(from, from + t.waveBytes));
    };
    EXPECT_LT(peak(10), peak(127));
    EXPECT_GE(peak(254), 125);

    std::vector<float> broken(5000, 0.0f);
    broken[10] = NAN;
    broken[20] = INFINITY;
    const WaveTable silent = wavetableFromAudio(broken.data(), broken.size());
    EXPECT_TRUE(std::all_of(silent.bytes.begin(), silent.bytes.end(), [](int8_t b) { return b == 0; }));
}

}  // namespace
}  // namespace vk77
