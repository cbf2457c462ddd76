/*
 * Writes a RIFF WAVE file in one pass: open writes a 44-byte header whose two size fields are
 * zero, write appends samples, and close seeks back to fill in those sizes. Samples go out as raw
 * floats, or are first converted to 16-bit integers into a reused buffer. Calls must run open,
 * then any number of writes, then close. After the first failed write `failed_` stops further
 * writes and makes close report an error. writeWav runs the three steps on a single buffer.
 */
#include "formats/WavWriter.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vk77 {
namespace {

constexpr long kSizeOffset = 4;       // the RIFF chunk's size
constexpr long kDataSizeOffset = 40;  // the data chunk's size
// The RIFF size counts everything after its own first 8 bytes, so it is the 44-byte header less 8,
// plus the data bytes.
constexpr uint32_t kHeaderRest = 36;  // RIFF size beyond the data
// A 1 MiB stdio buffer batches the many small pieces a streamed render writes.
constexpr size_t kFileBuffer = 1 << 20;

void put16(uint8_t*& out, uint32_t v) {
    *out++ = uint8_t(v);
    *out++ = uint8_t(v >> 8);
}

// Little-endian: the low half goes first, and each half goes low byte first.
void put32(uint8_t*& out, uint32_t v) {
    put16(out, v & 0xffff);
    put16(out, v >> 16);
}

void putTag(uint8_t*& out, const char* tag) {
    out = std::copy(tag, tag + 4, out);
}

int bytesPerSample(WavFormat format) {
    return format == WavFormat::Pcm16 ? 2 : 4;
}

// Clips to -1..1 (anything not finite is silence) and rounds half away from
// zero, as lround would, in steps the compiler can run on many samples at
// once: a float minus its truncation is exact, so the half is found exactly.
void toPcm16(const float* in, int16_t* out, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        const float finite = std::isfinite(in[i]) ? in[i] : 0.0f;
        const float scaled = std::min(std::max(finite, -1.0f), 1.0f) * 32767.0f;
        // Truncation goes toward zero, so the fraction carries the sign. For example, 0.5 scales
        // to 16383.5, so whole is 16383 and fraction is 0.5, giving 16384; -0.5 scales to
        // -16383.5, so whole is -16383 and fraction is -0.5, giving -16384.
        const int whole = int(scaled);
        const float fraction = scaled - float(whole);
        out[i] = int16_t(whole + (fraction >= 0.5f ? 1 : 0) - (fraction <= -0.5f ? 1 : 0));
    }
}

}  // namespace

// Both RIFF size fields must fit 32 bits. A channel count below 1 counts as 1. For example, stereo
// float has 8-byte frames, so (4294967295 - 36) / 8 = 536870907 frames.
uint64_t WavStream::maxFrames(int channels, WavFormat format) {
    const uint64_t frameBytes = uint64_t(std::max(channels, 1)) * uint64_t(bytesPerSample(format));
    return (std::numeric_limits<uint32_t>::max() - kHeaderRest) / frameBytes;
}

std::string WavStream::open(const std::string& path, int channels, int sampleRate, WavFormat format) {
    // A rejected format never creates the file.
    if (channels <= 0 || sampleRate <= 0) return "bad audio format";
    file_.reset(std::fopen(path.c_str(), "wb"));
    if (!file_) return "cannot write " + path;
    std::setvbuf(file_.get(), nullptr, _IOFBF, kFileBuffer);
    path_ = path;
    format_ = format;
    dataBytes_ = 0;
    failed_ = false;
    const auto sampleBytes = uint16_t(bytesPerSample(format));
    uint8_t header[44];
    uint8_t* h = header;
    putTag(h, "RIFF");
    put32(h, kHeaderRest);
    putTag(h, "WAVE");
    putTag(h, "fmt ");
    put32(h, 16);
    put16(h, format == WavFormat::Pcm16 ? 1 : 3);  // PCM or IEEE float
    put16(h, uint16_t(channels));
    put32(h, uint32_t(sampleRate));
    // Byte rate; for example, 44100 Hz stereo 16-bit gives 44100 * 2 * 2 = 176400.
    put32(h, uint32_t(sampleRate) * uint32_t(channels) * sampleBytes);
    put16(h, uint16_t(channels * sampleBytes));
    put16(h, uint16_t(sampleBytes * 8));
    putTag(h, "data");
    put32(h, 0);
    // A failed header write still returns success here; close reports it instead.
    failed_ = std::fwrite(header, 1, sizeof header, file_.get()) != sizeof header;
    return {};
}

void WavStream::write(const float* interleaved, size_t count) {
    // Does nothing before open, after close, or once a write has failed.
    if (!file_ || failed_) return;
    // RIFF is little-endian, as this machine is: samples go out as they lie in memory.
    const void* bytes = interleaved;
    size_t size = count * sizeof(float);
    if (format_ == WavFormat::Pcm16) {
        // The buffer grows to the largest piece seen and is then reused.
        pcm_.resize(count);
        toPcm16(interleaved, pcm_.data(), count);
        bytes = pcm_.data();
        size = count * sizeof(int16_t);
    }
    failed_ = std::fwrite(bytes, 1, size, file_.get()) != size;
    dataBytes_ += size;
}

std::string WavStream::close() {
    if (!file_) return {};
    const auto data =
        uint32_t(std::min<uint64_t>(dataBytes_, std::numeric_limits<uint32_t>::max() - kHeaderRest));
    uint8_t sizes[4];
    const auto patch = [&](long offset, uint32_t value) {
        uint8_t* p = sizes;
        put32(p, value);
        return std::fseek(file_.get(), offset, SEEK_SET) == 0 &&
               std::fwrite(sizes, 1, sizeof sizes, file_.get()) == sizeof sizes;
    };
    // Evaluation short-circuits, so after a failure neither the patches nor fclose run. release
    // hands the FILE to fclose, so reset does not close it a second time; on the failure path
    // reset closes it through the deleter.
    const bool ok = !failed_ && patch(kSizeOffset, kHeaderRest + data) && patch(kDataSizeOffset, data) &&
                    std::fclose(file_.release()) == 0;
    file_.reset();
    return ok ? "" : "cannot write " + path_;
}

std::string writeWav(const std::string& path, const std::vector<float>& interleaved, int channels,
                     int sampleRate, WavFormat format) {
    WavStream wav;
    if (std::string error = wav.open(path, channels, sampleRate, format); !error.empty()) return error;
    wav.write(interleaved.data(), interleaved.size());
    return wav.close();
}

}  // namespace vk77
