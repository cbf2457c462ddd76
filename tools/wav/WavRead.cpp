/*
 * Decodes a RIFF WAVE byte buffer into mono floats. decodeWavMono walks the chunks once, keeping
 * the last fmt chunk and the first data chunk, and checks the format with Format::readable. It
 * then converts each frame through sampleAt and averages the first two channels. readWavMono only
 * loads the whole file into memory and calls decodeWavMono. Errors come back as text, and out is
 * reset to an empty WavAudio before any check.
 */
#include "WavRead.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

namespace vk77 {

namespace {

constexpr uint16_t kPcm = 1;
constexpr uint16_t kIeeeFloat = 3;
constexpr uint16_t kExtensible = 0xFFFE;
constexpr size_t kMaxFrames = 67108864;

uint16_t le16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}

uint32_t le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

struct Format {
    uint16_t tag = 0;
    uint16_t channels = 0;
    uint32_t rate = 0;
    uint16_t blockAlign = 0;
    uint16_t bits = 0;

    // Whole bytes per sample, rounded up: 12 bits take 2 bytes and 24 bits take 3.
    size_t sampleBytes() const { return size_t(bits + 7) / 8; }
    bool readable() const {
        // blockAlign must hold a sample for every channel, so the reads within a frame stay inside
        // that frame's block.
        if (channels == 0 || blockAlign < channels * sampleBytes()) return false;
        if (tag == kIeeeFloat) return bits == 32 || bits == 64;
        return tag == kPcm && bits >= 8 && bits <= 32;
    }
};

Format formatOf(const uint8_t* body) {
    // Fields sit at these byte offsets in the fmt body: tag 0, channels 2, rate 4, block align 12,
    // bits 14; the value at offset 8 is not used.
    Format f{le16(body), le16(body + 2), le32(body + 4), le16(body + 12), le16(body + 14)};
    return f;
}

// Integers are left-justified in their bytes, so the whole container scales to +-1;
// 8-bit data alone is unsigned.
double sampleAt(const uint8_t* p, const Format& f) {
    if (f.tag == kIeeeFloat) {
        if (f.bits == 32) {
            float v;
            std::memcpy(&v, p, sizeof v);
            return v;
        }
        double v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    switch (f.sampleBytes()) {
        case 1:
            return (int(p[0]) - 128) / 128.0;
        case 2:
            return int16_t(le16(p)) / 32768.0;
        case 3:
            // The three bytes fill the top of a 32-bit word, so their sign bit becomes the int's
            // sign bit; bytes 00 00 80 give 0x80000000, which is -1.0.
            return int32_t(uint32_t(p[0]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 24) / 2147483648.0;
        default:
            return int32_t(le32(p)) / 2147483648.0;
    }
}

}  // namespace

std::string decodeWavMono(const uint8_t* bytes, size_t size, WavAudio& out) {
    out = WavAudio{};
    if (size < 12 || std::memcmp(bytes, "RIFF", 4) != 0 || std::memcmp(bytes + 8, "WAVE", 4) != 0)
        return "not a WAV file";
    Format format;
    bool haveFormat = false;
    const uint8_t* data = nullptr;
    size_t dataBytes = 0;
    // Each chunk needs its 8-byte header inside the buffer; a stated length that runs past the end
    // is clamped to the bytes present.
    for (size_t at = 12; at + 8 <= size;) {
        const uint8_t* body = bytes + at + 8;
        const size_t length = le32(bytes + at + 4);
        const size_t present = std::min(length, size - at - 8);
        if (std::memcmp(bytes + at, "fmt ", 4) == 0) {
            if (present < 16) return "broken fmt chunk";
            format = formatOf(body);
            // In the extensible layout, the real tag is the first two bytes of the subformat at
            // body offset 24; in a shorter chunk the tag stays 0xFFFE and readable rejects it.
            if (format.tag == kExtensible && present >= 26) format.tag = le16(body + 24);
            haveFormat = true;
        } else if (std::memcmp(bytes + at, "data", 4) == 0 && data == nullptr) {
            data = body;
            dataBytes = present;
        }
        // A chunk with an odd length is followed by one pad byte.
        at += 8 + length + length % 2;
    }
    if (!haveFormat) return "no fmt chunk";
    if (data == nullptr) return "no data chunk";
    if (!format.readable()) return "unsupported WAV encoding";

    // A trailing partial frame is dropped: 1001 data bytes with blockAlign 4 give 250 frames.
    const size_t frames = std::min(dataBytes / format.blockAlign, kMaxFrames);
    // Channels beyond the second are ignored; a mono file divides by 1.
    const int used = std::min<int>(format.channels, 2);
    out.samples.resize(frames);
    for (size_t n = 0; n < frames; ++n) {
        const uint8_t* frame = data + n * format.blockAlign;
        double sum = 0.0;
        for (int c = 0; c < used; ++c) sum += sampleAt(frame + size_t(c) * format.sampleBytes(), format);
        out.samples[n] = float(sum / used);
    }
    out.rate = format.rate;
    return "";
}

std::string readWavMono(const std::string& path, WavAudio& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return "cannot read " + path;
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return decodeWavMono(bytes.data(), bytes.size(), out);
}

}  // namespace vk77
