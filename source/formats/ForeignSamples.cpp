// The sample codings of XM, S3M and IT: plain and delta PCM, ModPlug's ADPCM
// and Impulse Tracker's compression.
//
// IT's compression stores each block of frames as a bit stream of deltas whose
// width changes on the fly. A value equal to a reserved code of the current
// width announces a new width instead of a frame: below 7 bits the code is the
// width's most negative value followed by 3 (16-bit: 4) bits of the new width;
// from 7 bits up to the full width a band of 8 (16) codes just below the
// width's sign boundary names the new width directly; at the full width 9 (17)
// bits, the top bit marks a change and the low byte holds the new width less one.
// Frames are the running sum of the deltas, summed a second time in the 2.15 form.
#include <algorithm>

#include "formats/ForeignReaders.h"

namespace vk77::foreign {

namespace {

// One channel's frames from `offset`, cut to what the file holds.
void channelAt(const Rd& rd, uint64_t offset, uint64_t frames, const PcmLayout& layout,
               std::vector<int16_t>& out) {
    const uint64_t width = layout.sixteenBit ? 2 : 1;  // bytes per frame
    frames = std::min(frames, rd.left(offset) / width);
    out.resize(frames);
    const uint16_t bias = layout.isSigned ? 0 : layout.sixteenBit ? 0x8000 : 0x80;
    uint16_t running = 0;
    for (uint64_t i = 0; i < frames; ++i) {
        uint16_t raw = layout.sixteenBit ? rd.u16(offset + 2 * i) : rd.u8(offset + i);
        if (layout.delta) raw = running = uint16_t(running + raw);
        raw = uint16_t(raw - bias);
        out[i] = layout.sixteenBit ? int16_t(raw) : int16_t(int8_t(uint8_t(raw)));
    }
}

// Folds a second channel into the first: the sum shifted right by one.
void averageInto(std::vector<int16_t>& first, const std::vector<int16_t>& second) {
    for (size_t i = 0; i < first.size(); ++i)
        first[i] = int16_t((int(first[i]) + int(i < second.size() ? second[i] : 0)) >> 1);
}

// Reads the bits of one compressed block, lowest bit first; bits past the
// block's bytes read as 0.
class BitReader {
public:
    explicit BitReader(const Rd& block) : block_(block) {}

    uint32_t read(int bits) {
        while (held_ < bits) {
            buffer_ |= uint32_t(block_.u8(next_++)) << held_;
            held_ += 8;
        }
        const uint32_t value = buffer_ & ((1u << bits) - 1);
        buffer_ >>= bits;
        held_ -= bits;
        return value;
    }

private:
    Rd block_;
    uint64_t next_ = 0;
    uint32_t buffer_ = 0;
    int held_ = 0;
};

struct ItCoding {
    int sampleBits;  // 8 or 16
    int changeBits;  // bits naming a new width below 7
    int bandHalf;    // reserved codes on each side of a middle width's sign boundary
    uint32_t mask;   // all sample bits set
    int topWidth() const { return sampleBits + 1; }
};

constexpr ItCoding kIt8{8, 3, 4, 0xFF};
constexpr ItCoding kIt16{16, 4, 8, 0xFFFF};

// The width a change code names, or 0 when `value` is a frame.
int widthChange(const ItCoding& c, BitReader& bits, int width, uint32_t value) {
    int named = 0;
    if (width < 7) {
        if (value == 1u << (width - 1)) named = int(bits.read(c.changeBits)) + 1;
    } else if (width < c.topWidth()) {
        const uint32_t border = (c.mask >> (c.topWidth() - width)) - uint32_t(c.bandHalf);
        if (value > border && value <= border + 2 * uint32_t(c.bandHalf)) named = int(value - border);
    } else if ((value >> c.sampleBits) != 0) {
        const int direct = int((value + 1) & 0xFF);
        return direct == 0 ? -1 : direct;
    }
    if (named == 0) return 0;
    // The current width needs no code, so the codes skip it.
    return named < width ? named : named + 1;
}

// Decodes up to `frames` frames of one block; a width the coding does not
// have ends the block early.
void decodeBlock(const ItCoding& c, const Rd& block, uint64_t frames, bool it215, std::vector<int16_t>& out) {
    BitReader bits(block);
    int width = c.topWidth();
    uint32_t d1 = 0, d2 = 0;  // wrap at the sample width
    for (uint64_t made = 0; made < frames;) {
        const uint32_t value = bits.read(width);
        const int next = widthChange(c, bits, width, value);
        if (next < 0 || next > c.topWidth()) return;
        if (next > 0) {
            width = next;
            continue;
        }
        const int used = std::min(width, c.sampleBits);
        d1 += uint32_t(int32_t(value << (32 - used)) >> (32 - used));
        d2 += d1;
        const uint32_t frame = (it215 ? d2 : d1) & c.mask;
        out.push_back(c.sampleBits == 8 ? int16_t(int8_t(uint8_t(frame))) : int16_t(uint16_t(frame)));
        ++made;
    }
}

}  // namespace

void decodePcm(const Rd& rd, uint64_t offset, uint64_t frames, const PcmLayout& layout,
               std::vector<int16_t>& out) {
    channelAt(rd, offset, frames, layout, out);
    if (!layout.stereo) return;
    std::vector<int16_t> second;
    channelAt(rd, offset + layout.storedFrames * (layout.sixteenBit ? 2 : 1), frames, layout, second);
    out.resize(frames);
    averageInto(out, second);
}

void pcmAt(const Rd& rd, uint64_t offset, uint64_t frames, bool sixteenBit, bool isSigned, bool stereo,
           std::vector<int16_t>& out) {
    decodePcm(rd, offset, frames, PcmLayout{sixteenBit, isSigned, stereo, false, frames}, out);
}

void adpcm(const Rd& rd, uint64_t offset, uint64_t frames, std::vector<int16_t>& out) {
    out.clear();
    constexpr uint64_t kTableBytes = 16;
    if (!rd.has(offset, kTableBytes)) return;
    frames = std::min(frames, rd.left(offset + kTableBytes) * 2);
    out.resize(frames);
    int8_t value = 0;
    for (uint64_t i = 0; i < frames; ++i) {
        const uint8_t codes = rd.u8(offset + kTableBytes + i / 2);
        const int code = i % 2 == 0 ? codes & 0x0F : codes >> 4;
        value = int8_t(value + int8_t(rd.u8(offset + uint64_t(code))));
        out[i] = value;
    }
}

void itDecompress(const Rd& rd, uint64_t& position, uint64_t frames, bool sixteenBit, bool it215,
                  std::vector<int16_t>& out) {
    const ItCoding& coding = sixteenBit ? kIt16 : kIt8;
    const uint64_t blockFrames = sixteenBit ? 0x4000 : 0x8000;
    out.clear();
    out.reserve(frames);
    while (out.size() < frames) {
        const uint64_t bytes = rd.u16(position);
        if (!rd.has(position, 2 + bytes)) break;
        const uint64_t blockEnd = std::min<uint64_t>(frames, out.size() + blockFrames);
        decodeBlock(coding, rd.sub(position + 2, bytes), blockEnd - out.size(), it215, out);
        out.resize(blockEnd);
        position += 2 + bytes;
    }
    out.resize(frames);
}

void itCompressedSample(const Rd& rd, uint64_t offset, uint64_t frames, bool sixteenBit, bool it215,
                        bool stereo, std::vector<int16_t>& out) {
    itDecompress(rd, offset, frames, sixteenBit, it215, out);
    if (!stereo) return;
    std::vector<int16_t> second;
    itDecompress(rd, offset, frames, sixteenBit, it215, second);
    averageInto(out, second);
}

void setLoop(FSample& sample, uint64_t start, uint64_t end, int type) {
    const auto frames = uint64_t(sample.data.size());
    end = std::min(end, frames);
    start = std::min(start, end);
    sample.loopStart = int64_t(start);
    sample.loopEnd = int64_t(end);
    sample.loopType = end - start > 1 ? type : 0;
}

}  // namespace vk77::foreign
