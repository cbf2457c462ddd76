/*
 * Applies one destructive edit to a copy of a slot's sample. The two requested positions become an
 * even-aligned byte range, and the action rewrites the data over it, along with the low plane when
 * the sample has one. The loop is then moved or reset to match the new length. Cut and crop change
 * the length and shift the loop points, while reverse and the three scalings keep it. Every
 * failure returns an edit carrying only a message, and the caller's sample is taken by const
 * reference and copied before any change.
 */
#include "samples/SampleEdit.h"

#include <algorithm>
#include <cmath>

namespace vk77 {

namespace {

struct Range {
    int32_t lo = 0;  // first byte, even
    int32_t hi = 0;  // one past the last byte, even or the length
};

// Rounds to the nearest byte and clamps into 0..length; NaN gives 0.
int32_t bytePosition(double at, int32_t length) {
    if (std::isnan(at)) return 0;
    return int32_t(std::clamp(std::round(at), 0.0, double(length)));
}

// The selection always covers whole words: the low end rounds down, the high end up.
Range editRange(double from, double to, int32_t length) {
    // From 3.4 and 8.6 in 10 bytes: a = 3 and b = 9, so lo = 2 and hi = 10. Equal positions 4 and
    // 4 give the empty range 4..4, which editSample rejects, while 5 and 5 give 4..6.
    const int32_t a = bytePosition(from, length), b = bytePosition(to, length);
    return {std::min(a, b) & ~1, std::min((std::max(a, b) + 1) & ~1, length)};
}

// Rounds half up to the nearest 1/128 step and saturates to the signed byte range.
int8_t scaledHigh(double y) {
    return int8_t(std::clamp(std::floor(128.0 * y + 0.5), -128.0, 127.0));
}

// Scales positions lo..hi-1 by factor(i), i counted from lo, through their 14-bit values.
template <class Factor>
void scaleRange(SlotSample& s, Range range, bool fourteen, Factor factor) {
    for (int32_t n = range.lo; n < range.hi; ++n) {
        const size_t k = size_t(n);
        // The 14-bit value is the high byte times 64 plus the low byte; the low byte counts as 0
        // for an 8-bit sample.
        const int w = 64 * s.data[k] + (fourteen ? s.low[k] : 0);
        const double y = w * factor(n - range.lo) / 8192.0;
        s.data[k] = scaledHigh(y);
        // The low byte is what rounding to 1/8192 leaves over the new high byte, kept within
        // -32..63. For example, high 64 and low 0 at factor 0.5 give y = 0.25, which becomes high
        // 32 and low 0.
        if (fourteen)
            s.low[k] = int8_t(std::clamp(std::floor(8192.0 * y + 0.5) - 64 * s.data[k], -32.0, 63.0));
    }
}

void removeRange(std::vector<int8_t>& plane, Range range) {
    plane.erase(plane.begin() + range.lo, plane.begin() + range.hi);
}

void keepRange(std::vector<int8_t>& plane, Range range) {
    plane = std::vector<int8_t>(plane.begin() + range.lo, plane.begin() + range.hi);
}

// Where a loop point lands after the bytes of `range` were removed.
int32_t afterCut(int32_t p, Range range) {
    // Points before the cut stay and points inside it collapse to its start. Points after it move
    // down by its width, so cutting 4..10 moves 12 to 6.
    if (p < range.lo) return p;
    return p < range.hi ? range.lo : p - (range.hi - range.lo);
}

// The loop of the edited sample: kept when at least two words of it survive,
// else the idle loop, whose word at the start must be silent.
void settleLoop(SlotSample& s, const SampleHdr& old, int32_t loopStart, int32_t loopEnd, bool fourteen) {
    const int32_t length = int32_t(s.data.size());
    // Both ends are clamped to the new length and made even. A crop that starts past the old loop
    // start therefore moves that start to 0.
    const int32_t start = std::clamp(loopStart, 0, length) & ~1;
    const int32_t end = std::clamp(loopEnd, 0, length) & ~1;
    s.header.length = length;
    // An old loop under three bytes is treated as the idle loop and stays one.
    if (old.loopLength < 3 || end - start < 4) {
        s.header.loopStart = 0;
        s.header.loopLength = 2;
        // Zeroes the first word's bytes (at most two) so the idle loop plays silence.
        for (size_t k = 0; k < 2 && k < s.data.size(); ++k) {
            s.data[k] = 0;
            if (fourteen) s.low[k] = 0;
        }
    } else {
        s.header.loopStart = start;
        s.header.loopLength = end - start;
    }
}

SampleEdit failure(std::string message) {
    SampleEdit edit;
    edit.message = std::move(message);
    return edit;
}

}  // namespace

SampleEdit editSample(const SlotSample& sample, std::string_view action, double from, double to) {
    const int32_t length = int32_t(sample.data.size());
    // Three bytes or fewer counts as an empty slot.
    if (length <= 3) return failure("the slot is empty");
    const Range range = editRange(from, to, length);
    if (range.hi - range.lo <= 1) return failure("select at least two bytes");

    SampleEdit edit;
    edit.changed = true;
    SlotSample& s = edit.sample;
    s = sample;
    // The low plane is padded with zeros to the data length when the sample is 14-bit, else
    // dropped, so every later step can index both planes alike.
    const bool fourteen = hasLowPart(sample.low);
    if (fourteen)
        s.low.resize(size_t(length), 0);
    else
        s.low.clear();
    int32_t loopStart = sample.header.loopStart;
    int32_t loopEnd = loopStart + sample.header.loopLength;
    // span is the index of the last byte in the range, so fades reach exactly 0 and 1 at its ends.
    // With lo 2 and hi 10, span is 7 and byte 5 fades in by 3/7.
    const auto span = double(range.hi - range.lo - 1);

    if (action == "cut") {
        if (range.lo == 0 && range.hi == length) return failure("nothing would be left");
        removeRange(s.data, range);
        if (fourteen) removeRange(s.low, range);
        loopStart = afterCut(loopStart, range);
        loopEnd = afterCut(loopEnd, range);
        edit.replacesData = true;
    } else if (action == "crop") {
        // Cropping to the whole sample counts as success with nothing to do: an empty message and
        // changed false.
        if (range.lo == 0 && range.hi == length) return SampleEdit{};
        keepRange(s.data, range);
        if (fourteen) keepRange(s.low, range);
        // Crop moves the loop points down by lo; settleLoop clamps any that go negative or past
        // the new end.
        loopStart -= range.lo;
        loopEnd -= range.lo;
        edit.replacesData = true;
    } else if (action == "reverse") {
        std::reverse(s.data.begin() + range.lo, s.data.begin() + range.hi);
        if (fourteen) std::reverse(s.low.begin() + range.lo, s.low.begin() + range.hi);
    } else if (action == "fadeIn") {
        scaleRange(s, range, fourteen, [&](int32_t i) { return i / span; });
    } else if (action == "fadeOut") {
        scaleRange(s, range, fourteen, [&](int32_t i) { return (span - i) / span; });
    } else if (action == "silence") {
        scaleRange(s, range, fourteen, [](int32_t) { return 0.0; });
    } else {
        return failure("unknown sample edit '" + std::string(action) + "'");
    }
    // Runs for every action, so even reverse and the fades re-clamp the loop and may reset it to
    // the idle loop.
    settleLoop(s, sample.header, loopStart, loopEnd, fourteen);
    return edit;
}

}  // namespace vk77
