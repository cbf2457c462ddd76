#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "formats/WavWriter.h"

namespace vk77 {
namespace {

std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

uint32_t u32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// What a 16-bit sample should be: clipped, not-finite as silence, rounded
// half away from zero.
int16_t expectedPcm(float s) {
    const float clipped = std::isfinite(s) ? std::fmin(std::fmax(s, -1.0f), 1.0f) : 0.0f;
    return int16_t(std::lround(clipped * 32767.0f));
}

// Samples written in pieces come out as one file whose sizes tell its
// length, each sample rounded as lround rounds, halves and their
// neighbours included.
TEST(WavWriter, PiecesMakeOneFileRoundedAsLround) {
    std::vector<float> samples = {0.0f,
                                  1.0f,
                                  -1.0f,
                                  2.0f,
                                  -7.5f,
                                  1e-30f,
                                  -1e-30f,
                                  std::numeric_limits<float>::quiet_NaN(),
                                  std::numeric_limits<float>::infinity(),
                                  -std::numeric_limits<float>::infinity()};
    for (int k = -40; k <= 40; ++k) {  // exact halves of a step and the floats on either side
        const float half = (float(k) + 0.5f) / 32767.0f;
        samples.insert(samples.end(), {half, std::nextafter(half, 2.0f), std::nextafter(half, -2.0f)});
    }
    std::mt19937 random(77);
    std::uniform_real_distribution<float> anywhere(-1.2f, 1.2f);
    while (samples.size() % 2 != 0 || samples.size() < 20000) samples.push_back(anywhere(random));

    const std::string path =
        (std::filesystem::temp_directory_path() / ("vk77-wav-" + std::to_string(getpid()) + ".wav")).string();
    WavStream wav;
    ASSERT_EQ(wav.open(path, 2, 48000, WavFormat::Pcm16), "");
    for (size_t at = 0; at < samples.size(); at += 1000)
        wav.write(samples.data() + at, std::min<size_t>(1000, samples.size() - at));
    ASSERT_EQ(wav.close(), "");

    const std::vector<uint8_t> bytes = readFile(path);
    std::filesystem::remove(path);
    ASSERT_EQ(bytes.size(), 44 + 2 * samples.size());
    EXPECT_EQ(u32(bytes, 4), 36 + 2 * samples.size());
    EXPECT_EQ(u32(bytes, 40), 2 * samples.size());
    for (size_t i = 0; i < samples.size(); ++i) {
        int16_t got;
        std::memcpy(&got, bytes.data() + 44 + 2 * i, sizeof got);
        ASSERT_EQ(got, expectedPcm(samples[i])) << "sample " << i << " = " << samples[i];
    }
}

}  // namespace
}  // namespace vk77
