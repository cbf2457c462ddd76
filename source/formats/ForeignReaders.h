// What the three module readers share: the per-format entry points that
// readForeign dispatches to, and the sample decoding they all go through.
#pragma once

#include <cstdint>
#include <vector>

#include "formats/ForeignSong.h"

namespace vk77::foreign {

constexpr uint64_t kMostFrames = uint64_t(64) << 20;  // per sample, as the formats' readers allow

// No sample coding here packs more than eight frames into a byte (IT's narrowest
// step is one bit), so samples that claim more in all than eight frames per
// file byte share their data or lie about it; decoding stops at that total, so
// a small damaged file cannot ask for gigabytes.
class FrameBudget {
public:
    explicit FrameBudget(uint64_t fileBytes) : left_(fileBytes * 8) {}
    // How many of a sample's `frames` may still be decoded.
    uint64_t cap(uint64_t frames) const { return frames < left_ ? frames : left_; }
    void spend(uint64_t frames) { left_ -= cap(frames); }

private:
    uint64_t left_;
};

struct PcmLayout {
    bool sixteenBit = false;
    bool isSigned = true;
    bool stereo = false;
    bool delta = false;         // each value adds to the one before, per channel (XM)
    uint64_t storedFrames = 0;  // per channel: where the second channel begins
};

// `frames` of a sample stored as `layout` says; mono data is cut to what the
// file holds, a stereo sample's missing frames read as 0.
void decodePcm(const Rd& rd, uint64_t offset, uint64_t frames, const PcmLayout& layout,
               std::vector<int16_t>& out);

// Fills `sample.data` through IT's compression; stereo channels are averaged.
void itCompressedSample(const Rd& rd, uint64_t offset, uint64_t frames, bool sixteenBit, bool it215,
                        bool stereo, std::vector<int16_t>& out);

// Loop fields in frames: the end clamped to the data, no loop when 1 frame or shorter.
void setLoop(FSample& sample, uint64_t start, uint64_t end, int type);

void readXm(const Rd& rd, FSong& song);
void readS3m(const Rd& rd, FSong& song);
void readIt(const Rd& rd, FSong& song);

}  // namespace vk77::foreign
