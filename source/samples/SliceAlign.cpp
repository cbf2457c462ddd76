/*
 * Rebuilds a sliced sample so that every slice begins on a 9xx offset step. It finds one cut point
 * per slice start and copies the sample piece by piece. Before each piece it inserts silence up to
 * the next multiple of kOffsetStep, after fading out the previous piece's tail. The silence
 * inserted before each piece moves the loop points, and the new piece starts become grid marks
 * from which the slice starts are derived again. Starts that still lie past kMaxOffsetStart are
 * reported by index.
 */
#include "samples/SliceAlign.h"

#include <algorithm>
#include <cmath>

#include "samples/Slicing.h"

namespace vk77 {

namespace {

constexpr int32_t kFadeBytes = 32;  // the tail of a segment faded out before inserted silence

// The hit behind each start (the first marker that derives it), moved to a
// zero crossing when it is off the grid and made even; ascending.
std::vector<int32_t> cutPoints(const SlotSample& sample, const SliceSet& set) {
    const int32_t length = int32_t(sample.data.size());
    const int8_t* data = sample.data.data();
    std::vector<int32_t> cuts;
    for (int i = 0; i < set.startCount; ++i) {
        const int32_t start = set.starts[size_t(i)];
        int32_t hit = start;
        // The first mark whose derived start equals this start is taken as the hit; if there is
        // none, the start itself is used.
        for (int k = 0; k < set.markCount; ++k) {
            if (sliceStart(set, data, length, set.marks[size_t(k)]) == start) {
                hit = set.marks[size_t(k)];
                break;
            }
        }
        hit = std::clamp(hit, 0, std::max(length - 2, 0));
        // A hit already on the step grid stays put; any other hit may move to a zero crossing and
        // is then made even.
        if (hit % kOffsetStep != 0) {
            if (set.zero && length > 2) hit = nearestZeroCrossing(data, length, hit);
            hit &= ~1;
        }
        // Only strictly rising hits are kept, so two starts sharing a hit, or a hit moved behind
        // the one before, yield a single cut.
        if (cuts.empty() || hit > cuts.back()) cuts.push_back(hit);
    }
    return cuts;
}

class Builder {
public:
    explicit Builder(bool fourteen) : fourteen_(fourteen) {}

    void append(const SlotSample& from, int32_t begin, int32_t end) {
        // Records where this piece starts so fadeTail touches only its bytes. An 8-bit build keeps
        // a zero low plane of equal length.
        pieceStart_ = data_.size();
        data_.insert(data_.end(), from.data.begin() + begin, from.data.begin() + end);
        if (fourteen_)
            low_.insert(low_.end(), from.low.begin() + begin, from.low.begin() + end);
        else
            low_.resize(data_.size(), 0);
    }

    // Silence up to the next 9xx step, after fading out the piece before it so it ends without a click.
    int32_t padToStep() {
        // Counts the bytes to the next multiple of kOffsetStep, 0 when already on one, so the next
        // piece starts exactly on a step.
        const auto pad = int32_t((kOffsetStep - data_.size() % kOffsetStep) % kOffsetStep);
        if (pad == 0) return 0;
        fadeTail();
        data_.resize(data_.size() + size_t(pad), 0);
        low_.resize(data_.size(), 0);
        return pad;
    }

    void padToEven() {
        data_.resize(data_.size() + data_.size() % 2, 0);
        low_.resize(data_.size(), 0);
    }

    int32_t size() const { return int32_t(data_.size()); }
    std::vector<int8_t>& data() { return data_; }
    std::vector<int8_t>& low() { return low_; }

private:
    void fadeTail() {
        // Fades at most 32 bytes and never reaches into an earlier piece.
        const size_t n = std::min(data_.size() - pieceStart_, size_t(kFadeBytes));
        const size_t first = data_.size() - n;
        for (size_t j = 0; j < n; ++j) {
            // The factor falls to 0 at the last byte; for n = 32 it runs 31/32, 30/32 and so on
            // down to 0.
            const double factor = double(n - 1 - j) / double(n);
            int8_t& high = data_[first + j];
            int8_t& low = low_[first + j];
            // The 14-bit value and the high byte are scaled separately, and the low byte takes the
            // difference, clamped to a byte.
            const long whole = std::lround((high * 64 + low) * factor);
            high = int8_t(std::lround(high * factor));
            low = fourteen_ ? int8_t(std::clamp(whole - 64 * high, -128L, 127L)) : 0;
        }
    }

    bool fourteen_;
    size_t pieceStart_ = 0;
    std::vector<int8_t> data_, low_;
};

// Where an old position lands: shifted by the silence inserted before its segment.
int32_t movedPosition(int32_t p, const std::vector<int32_t>& cuts, const std::vector<int32_t>& shifts) {
    // upper_bound finds the first cut after p, and the segment just before it holds p. With cuts
    // {0, 100} and shifts {0, 28}, position 150 moves to 178, while positions before the first cut
    // stay put.
    const auto segment = std::upper_bound(cuts.begin(), cuts.end(), p);
    if (segment == cuts.begin()) return p;
    return p + shifts[size_t(segment - cuts.begin() - 1)];
}

}  // namespace

SliceAlign alignSlices(const SlotSample& sample, const SliceSet& set) {
    SliceAlign result;
    if (set.startCount <= 0) {
        result.message = "no slices";
        return result;
    }
    const int32_t length = int32_t(sample.data.size());
    const std::vector<int32_t> cuts = cutPoints(sample, set);
    const bool fourteen = hasLowPart(sample.low);
    SlotSample source = sample;
    // The low plane is padded to the data length so append can copy it with the data's indices.
    if (fourteen) source.low.resize(source.data.size(), 0);

    Builder out(fourteen);
    // The bytes before the first cut keep their places with no silence before them.
    out.append(source, 0, cuts.front());
    std::vector<int32_t> shifts, newStarts;
    for (size_t k = 0; k < cuts.size(); ++k) {
        result.added += out.padToStep();
        // added is the silence inserted so far, which is exactly the shift of the segment appended
        // next.
        shifts.push_back(result.added);
        newStarts.push_back(out.size());
        out.append(source, cuts[k], k + 1 < cuts.size() ? cuts[k + 1] : length);
    }
    out.padToEven();
    // The limit is checked after all padding; an oversized result carries the message and no
    // rebuilt data.
    if (out.size() > kMaxSampleLength) {
        result.message = "no room to align: the sample would be " + std::to_string(out.size()) + " bytes (" +
                         std::to_string(kMaxSampleLength) + " at most)";
        return result;
    }

    SlotSample& s = result.sample;
    s.header = sample.header;
    s.header.length = out.size();
    // Loops of two bytes or less keep the old header values. Other loops move with their segments,
    // and an end at or past the old length moves to the new end. Both ends are made even, and the
    // length stays at least 2.
    if (sample.header.loopLength > 2) {
        const int32_t oldEnd = sample.header.loopStart + sample.header.loopLength;
        const int32_t start = movedPosition(sample.header.loopStart, cuts, shifts) & ~1;
        const int32_t end = (oldEnd >= length ? out.size() : movedPosition(oldEnd, cuts, shifts)) & ~1;
        s.header.loopStart = start;
        s.header.loopLength = std::max(end - start, 2);
    }
    s.data = std::move(out.data());
    // The rebuilt low plane is kept only when hasLowPart holds for it.
    if (fourteen && hasLowPart(out.low())) s.low = std::move(out.low());

    result.slices = set;
    // The new piece starts become the only marks, flagged as on the grid, and deriveStarts
    // recomputes the starts from them over the new data.
    result.slices.marks.fill(0);
    std::copy(newStarts.begin(), newStarts.end(), result.slices.marks.begin());
    result.slices.markCount = int16_t(newStarts.size());
    result.slices.grid = true;
    deriveStarts(result.slices, s.data.data(), s.header.length);
    // Starts beyond kMaxOffsetStart are listed by index for the caller.
    for (int i = 0; i < result.slices.startCount; ++i)
        if (result.slices.starts[size_t(i)] > kMaxOffsetStart) result.beyond.push_back(i);
    return result;
}

}  // namespace vk77
