// Impulse Tracker's sample compression written from its public description,
// so the reader's decoder is checked against data encoded on this side. The
// encoder always switches to the narrowest width that holds the next delta,
// which exercises every kind of width change the coding has.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace vk77::test {

class ItCompressor {
public:
    ItCompressor(bool sixteenBit, bool it215)
        : sampleBits_(sixteenBit ? 16 : 8),
          changeBits_(sixteenBit ? 4 : 3),
          bandHalf_(sixteenBit ? 8 : 4),
          blockFrames_(sixteenBit ? 0x4000 : 0x8000),
          it215_(it215) {}

    // Whole blocks, each led by its byte count.
    std::vector<uint8_t> compress(const std::vector<int16_t>& frames) const {
        std::vector<uint8_t> out;
        for (size_t first = 0; first < frames.size(); first += blockFrames_) {
            const size_t end = std::min(frames.size(), first + blockFrames_);
            const std::vector<uint8_t> block = compressBlock(frames, first, end);
            out.push_back(uint8_t(block.size()));
            out.push_back(uint8_t(block.size() >> 8));
            out.insert(out.end(), block.begin(), block.end());
        }
        return out;
    }

private:
    struct BitWriter {
        std::vector<uint8_t> bytes;
        int used = 8;  // bits filled in the last byte
        void put(uint32_t value, int bits) {
            for (int k = 0; k < bits; ++k) {
                if (used == 8) bytes.push_back(0), used = 0;
                bytes.back() |= uint8_t(((value >> k) & 1) << used++);
            }
        }
    };

    int topWidth() const { return sampleBits_ + 1; }

    // A width below the top keeps some codes for width changes.
    bool fits(int32_t v, int width) const {
        if (width == topWidth()) return true;
        const int32_t half = 1 << (width - 1);
        if (width < 7) return v > -half && v < half;
        return v >= -half + bandHalf_ && v < half - bandHalf_;
    }

    void change(BitWriter& w, int from, int to) const {
        const int code = to < from ? to : to - 1;  // the current width needs no code
        if (from < 7) {
            w.put(1u << (from - 1), from);
            w.put(uint32_t(code - 1), changeBits_);
        } else if (from < topWidth()) {
            const uint32_t mask = (1u << sampleBits_) - 1;
            w.put((mask >> (topWidth() - from)) - uint32_t(bandHalf_) + uint32_t(code), from);
        } else {
            w.put(1u << sampleBits_ | uint32_t(to - 1), from);
        }
    }

    int32_t wrap(int32_t v) const {
        const int shift = 32 - sampleBits_;
        return int32_t(uint32_t(v) << shift) >> shift;
    }

    std::vector<uint8_t> compressBlock(const std::vector<int16_t>& frames, size_t first, size_t end) const {
        BitWriter w;
        int width = topWidth();
        int32_t last = 0, lastDelta = 0;
        for (size_t i = first; i < end; ++i) {
            const int32_t delta = wrap(frames[i] - last);
            const int32_t v = it215_ ? wrap(delta - lastDelta) : delta;
            last = frames[i];
            lastDelta = delta;
            int need = 1;
            while (!fits(v, need)) ++need;
            if (need != width) {
                change(w, width, need);
                width = need;
            }
            w.put(uint32_t(v) & ((1u << std::min(width, sampleBits_)) - 1), width);
        }
        return w.bytes;
    }

    int sampleBits_, changeBits_, bandHalf_;
    size_t blockFrames_;
    bool it215_;
};

}  // namespace vk77::test
