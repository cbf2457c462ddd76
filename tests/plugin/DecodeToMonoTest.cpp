// Audio files made at test time by sox from a signal written here, decoded
// back and compared with the average of their first two channels.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "editor/DecodeToMono.h"

namespace vk77 {
namespace {

// Fixture that gives each test its own new folder under the temp directory and deletes that
// folder, with everything in it, when the test ends.
class Decode : public ::testing::Test {
protected:
    Decode() {
        // getNonexistentChildFile picks a name that is not yet taken, so files left over from
        // another run are never read back as this run's output.
        dir_ =
            juce::File::getSpecialLocation(juce::File::tempDirectory).getNonexistentChildFile("decode", "");
        dir_.createDirectory();
    }
    ~Decode() override { dir_.deleteRecursively(); }

    // A different tone on each channel, as 32-bit floats, interleaved.
    static std::vector<float> signal(int channels, int frames, double rate) {
        std::vector<float> s;
        // Channel c has amplitude 0.6 - 0.2c and frequency 330 + 550c Hz: channel 0 is 0.6 at 330
        // Hz and channel 1 is 0.4 at 880 Hz, so the first two channels differ and their mean stays
        // within ±0.5.
        for (int i = 0; i < frames; ++i)
            for (int c = 0; c < channels; ++c)
                s.push_back(float((0.6 - 0.2 * c) * std::sin(2 * M_PI * (330.0 + 550.0 * c) * i / rate)));
        return s;
    }

    // The decoder's expected output: one value per frame, which is the sample itself for mono and
    // the mean of channels 0 and 1 otherwise, so a quad frame (a, b, c, d) gives (a + b) / 2 and
    // channels 2 and 3 play no part.
    static std::vector<float> firstTwoAveraged(const std::vector<float>& s, int channels) {
        std::vector<float> mono;
        for (size_t i = 0; i < s.size(); i += size_t(channels))
            mono.push_back(channels == 1 ? s[i] : 0.5f * (s[i] + s[i + 1]));
        return mono;
    }

    // Writes `s` as raw floats and has sox turn it into `name` with `encoding`.
    juce::File make(const std::vector<float>& s, int channels, int rate, const char* encoding,
                    const char* name) {
        const juce::File raw = dir_.getChildFile("in.f32");
        // appendData writes at the end of the file, so the old input is deleted first and each
        // call starts from an empty file.
        raw.deleteFile();
        EXPECT_TRUE(raw.create().wasOk());
        // An empty signal skips the write, and sox then makes a file with a header and no frames.
        EXPECT_TRUE(s.empty() || raw.appendData(s.data(), s.size() * sizeof(float)));
        const juce::File out = dir_.getChildFile(name);
        // -D turns off dither, so integer formats carry only rounding error, which is what the
        // tolerances allow for; with an empty encoding sox picks the output format from the
        // extension alone.
        const juce::String command = "sox -D -t raw -r " + juce::String(rate) +
                                     " -e floating-point -b 32 -c " + juce::String(channels) + " '" +
                                     raw.getFullPathName() + "' " + encoding + " '" + out.getFullPathName() +
                                     "'";
        EXPECT_EQ(std::system(command.toRawUTF8()), 0) << command << " (sox comes with scripts/setup.sh)";
        return out;
    }

    juce::File dir_;
};

// Tolerances are one quantisation step of the format (1/128 for 8-bit, 1/32768 for 16-bit) or two
// steps for 24-bit; lossy files are judged by relative RMS error.
TEST_F(Decode, EveryFormatDepthRateAndLayoutGivesTheFirstTwoChannelsAveraged) {
    const struct {
        const char* name;
        const char* encoding;
        int channels;
        int rate;          // Hz
        double tolerance;  // largest error, or for lossy files the error's RMS relative to the signal's
        bool lossy = false;
    } cases[] = {
        {"u8.wav", "-e unsigned -b 8", 1, 8000, 1.0 / 128},
        {"s16.wav", "-e signed -b 16", 2, 44100, 1.0 / 32768},
        {"s24.wav", "-e signed -b 24", 2, 96000, 1.0 / 8388608 * 2},
        {"f32.wav", "-e floating-point -b 32", 2, 192000, 1e-7},
        {"quad.wav", "-e signed -b 16", 4, 48000, 1.0 / 32768},
        {"CAPS.WAV", "-e signed -b 16", 1, 11025, 1.0 / 32768},
        {"s16.aiff", "-e signed -b 16", 2, 48000, 1.0 / 32768},
        {"s24.aif", "-e signed -b 24", 1, 22050, 1.0 / 8388608 * 2},
        {"s16.flac", "-b 16", 2, 44100, 1.0 / 32768},
        {"s24.flac", "-b 24", 1, 192000, 1.0 / 8388608 * 2},
        {"stereo.ogg", "", 2, 44100, 0.1, true},
        {"mono.ogg", "", 1, 16000, 0.1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A tenth of a second plus 7 frames, so the count is not a round number: at 8000 Hz this
        // gives 807 frames.
        const int frames = c.rate / 10 + 7;
        const std::vector<float> source = signal(c.channels, frames, c.rate);
        const juce::File file = make(source, c.channels, c.rate, c.encoding, c.name);
        std::vector<float> decoded;
        double rate = 0;
        ASSERT_TRUE(decodeToMono(file, decoded, rate));
        // The rate must come back unchanged, which shows the decoder does not resample.
        EXPECT_EQ(rate, c.rate);
        // Checked before the loop below indexes decoded by the expected size.
        ASSERT_EQ(decoded.size(), size_t(frames));
        const std::vector<float> expected = firstTwoAveraged(source, c.channels);
        double worst = 0, error = 0, power = 0;
        for (size_t i = 0; i < expected.size(); ++i) {
            worst = std::max(worst, double(std::abs(decoded[i] - expected[i])));
            error += std::pow(decoded[i] - expected[i], 2);
            power += std::pow(expected[i], 2);
        }
        // For lossy codecs a single sample can be far off while the whole is close, so the test
        // uses sqrt(error / power), the error's RMS as a share of the signal's.
        if (c.lossy)
            EXPECT_LT(std::sqrt(error / power), c.tolerance);
        else
            EXPECT_LE(worst, c.tolerance);
    }
}

TEST_F(Decode, FilesWithoutAudioOrNotOfTheirFormat) {
    const std::vector<float> source = signal(2, 4000, 44100);
    const juce::File wav = make(source, 2, 44100, "-e signed -b 16", "whole.wav");
    // sox writes a header with no frames, from an empty raw input.
    const juce::File empty = make({}, 1, 22050, "-e signed -b 16", "empty.wav");
    // Filled with five ones beforehand, so an empty result proves the decoder clears its output
    // and does not append to it.
    std::vector<float> decoded(5, 1.0f);
    double rate = 0;
    EXPECT_TRUE(decodeToMono(empty, decoded, rate));
    EXPECT_TRUE(decoded.empty());
    // With no frames at all, the rate is still read from the header.
    EXPECT_EQ(rate, 22050);

    // Cut off after 1,000 frames: no more than those frames and the header's
    // worth of silence, not the 4,000 its header promises.
    const juce::File cut = dir_.getChildFile("cut.wav");
    juce::MemoryBlock bytes;
    ASSERT_TRUE(wav.loadFileAsData(bytes));
    // Two 16-bit channels take 4 bytes a frame, so the data is source.size() × 2 bytes (16,000 for
    // 4,000 frames) and the header is whatever precedes it.
    const size_t header = bytes.getSize() - source.size() * 2;
    // Keeps the header plus the first 1,000 frames, 4 bytes each; the header still claims 4,000.
    bytes.setSize(header + 1000 * 4);
    ASSERT_TRUE(cut.replaceWithData(bytes.getData(), bytes.getSize()));
    ASSERT_TRUE(decodeToMono(cut, decoded, rate));
    EXPECT_GE(decoded.size(), 1000u);
    EXPECT_LE(decoded.size(), 1000u + header / 4 + 1);
    // Frame 999, the last one kept, must still decode to its true value.
    EXPECT_NEAR(decoded[999], firstTwoAveraged(source, 2)[999], 1.0 / 32768);

    // The extension decides which format may read a file.
    const juce::File text = dir_.getChildFile("readme.wav");
    ASSERT_TRUE(text.replaceWithText("this is not audio"));
    const juce::File renamed = dir_.getChildFile("really-a-wav.ogg");
    ASSERT_TRUE(wav.copyFileTo(renamed));
    const juce::File nothing = dir_.getChildFile("nothing.flac");
    ASSERT_TRUE(nothing.create().wasOk());
    // A text file named .wav, a WAV named .ogg, an empty .flac and a missing file must all fail;
    // decoded still holds the cut file's frames, so each must also be emptied.
    for (const juce::File& file : {text, renamed, nothing, dir_.getChildFile("missing.wav")}) {
        EXPECT_FALSE(decodeToMono(file, decoded, rate)) << file.getFileName();
        EXPECT_TRUE(decoded.empty());
    }
}

}  // namespace
}  // namespace vk77
