// The tools' WAV reader on files sox writes: every sample encoding, one to
// three channels (the first two averaged), and broken or empty files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "SoxFiles.h"
#include "WavRead.h"

namespace vk77 {
namespace {

// Largest absolute sample value; 0 for an empty vector.
float peakOf(const std::vector<float>& samples) {
    float peak = 0.0f;
    for (const float s : samples) peak = std::max(peak, std::fabs(s));
    return peak;
}

TEST(WavRead, EveryEncodingAndChannelLayout) {
    const test::SoxFiles files("vk77-wavread");
    // Each case gives sox's encoding, an optional remix and a rate, with the peak expected after
    // the reader folds the file to mono. "remix 1 0" leaves one of the two averaged channels
    // silent, which halves 0.5 to 0.25.
    const struct {
        const char* format;
        const char* remix;  // a half-amplitude sine in channel 1; silence in a 0
        int rate;
        float peak;
    } cases[] = {
        {"-b 8 -e unsigned-integer", "", 8000, 0.5f},
        {"-b 16 -e signed-integer", "", 44100, 0.5f},
        {"-b 24 -e signed-integer", "", 96000, 0.5f},
        {"-b 32 -e signed-integer", "", 192000, 0.5f},
        {"-b 32 -e floating-point", "", 22050, 0.5f},
        {"-b 64 -e floating-point", "", 48000, 0.5f},
        {"-b 16 -e signed-integer", "remix 1 0", 44100, 0.25f},
        {"-b 16 -e signed-integer", "remix 1 1", 44100, 0.5f},
        {"-b 24 -e signed-integer", "remix 1 0 1", 8000, 0.25f},  // extensible; channel 3 unheard
    };
    // Every case writes over the same a.wav, and the label names the failing case.
    for (const auto& c : cases) {
        const std::string label = std::string(c.format) + " " + c.remix + " " + std::to_string(c.rate);
        const std::string path = files.make("a.wav", "-n -r " + std::to_string(c.rate), c.format,
                                            std::string("synth 0.1 sine 1000 vol 0.5 ") + c.remix);
        ASSERT_FALSE(path.empty()) << label;
        WavAudio audio;
        ASSERT_EQ(readWavMono(path, audio), "") << label;
        EXPECT_EQ(audio.rate, c.rate) << label;
        // Each tone lasts 0.1 s, so the frame count is rate/10; for example 44,100 gives 4,410.
        EXPECT_EQ(audio.samples.size(), size_t(c.rate / 10)) << label;
        // A tolerance of 0.01 covers quantisation, which is coarsest at 8 bits.
        EXPECT_NEAR(peakOf(audio.samples), c.peak, 0.01) << label;
    }
}

TEST(WavRead, BrokenAndEmptyFiles) {
    const test::SoxFiles files("vk77-wavread-bad");
    const std::string tone =
        files.make("tone.wav", "-n -r 8000", "-b 16 -e signed-integer", "synth 0.1 sine 440");
    ASSERT_FALSE(tone.empty());
    const auto size = std::filesystem::file_size(tone);

    // 1,600 data bytes less 801: 399 whole frames are left.
    std::filesystem::resize_file(tone, size - 801);
    WavAudio audio;
    EXPECT_EQ(readWavMono(tone, audio), "");
    EXPECT_EQ(audio.samples.size(), 399u);
    // Cutting all 1,600 data bytes leaves only the header. That still reads without error, with no
    // samples and the rate kept at 8,000.
    std::filesystem::resize_file(tone, size - 1600);
    EXPECT_EQ(readWavMono(tone, audio), "");
    EXPECT_TRUE(audio.samples.empty());
    EXPECT_EQ(audio.rate, 8000.0);

    // Text with no RIFF/WAVE header is refused by name.
    std::ofstream(files.path("notes.wav")) << "these are not samples, only words in a file";
    EXPECT_EQ(readWavMono(files.path("notes.wav"), audio), "not a WAV file");
    EXPECT_EQ(readWavMono(files.path("missing.wav"), audio), "cannot read " + files.path("missing.wav"));
    // Twenty bytes hold the 12-byte RIFF/WAVE header and the 8-byte fmt chunk header, but none of
    // the chunk's body.
    std::filesystem::resize_file(tone, 20);
    EXPECT_EQ(readWavMono(tone, audio), "broken fmt chunk");
    // At 12 bytes only the RIFF/WAVE header is left, and no chunk follows it.
    std::filesystem::resize_file(tone, 12);
    EXPECT_EQ(readWavMono(tone, audio), "no fmt chunk");
    // An AIFF file is refused the same way as text.
    const std::string aiff = files.make("tone.aiff", "-n -r 8000", "-b 16", "synth 0.1 sine 440");
    EXPECT_EQ(readWavMono(aiff, audio), "not a WAV file");
}

}  // namespace
}  // namespace vk77
