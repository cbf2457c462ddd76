// Any settings and audio given to the sample tools (conversion, edits, peaks,
// alignment, onset analysis) end in a result that keeps its shape, never a crash.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "samples/OnsetAnalysis.h"
#include "samples/SampleEdit.h"
#include "samples/SampleImport.h"
#include "samples/SamplePeaks.h"
#include "samples/SliceAlign.h"
#include "samples/Slicing.h"

namespace {

using namespace vk77;

// Reads values from the front of the input; past its end every value is 0.
struct Reader {
    const uint8_t* data;
    size_t size;

    template <class T>
    T take() {
        T value{};
        const size_t n = std::min(sizeof(T), size);
        if (n > 0) std::memcpy(&value, data, n);
        data += n;
        size -= n;
        return value;
    }
};

void convert(Reader& in) {
    SampleImport settings;
    settings.period = int32_t(in.take<uint16_t>()) - 8;  // a few that are not positive
    const uint8_t flags = in.take<uint8_t>();
    settings.ntsc = flags & 1;
    settings.cartridge = flags & 2;
    settings.normalize = flags & 4;
    settings.gainDb = in.take<double>();
    settings.maxLength = int32_t(in.take<uint16_t>()) * 4 - 4;
    const double rate = in.take<double>();
    std::vector<float> source(in.size / sizeof(float));
    if (!source.empty()) std::memcpy(source.data(), in.data, source.size() * sizeof(float));
    std::vector<int8_t> low;
    const std::vector<int8_t> data =
        importToAmiga(source.data(), int64_t(source.size()), rate, settings, &low);
    VK77_FUZZ_CHECK(data.size() % 2 == 0);
    VK77_FUZZ_CHECK(low.size() == data.size());
    VK77_FUZZ_CHECK(data.empty() || int64_t(data.size()) <= int64_t(settings.maxLength) + 1);
    for (const int8_t l : low) VK77_FUZZ_CHECK(l >= -32 && l <= 63);
}

SlotSample sampleFrom(Reader& in) {
    SlotSample s;
    const bool fourteen = in.take<uint8_t>() & 1;
    s.header.loopStart = in.take<uint16_t>();
    s.header.loopLength = in.take<uint16_t>();
    s.data.assign(in.data, in.data + in.size);
    if (fourteen) s.low.assign(s.data.rbegin(), s.data.rend());
    s.header.length = int32_t(s.data.size());
    return s;
}

void edit(Reader& in) {
    static const char* const kActions[] = {"cut", "crop", "reverse", "fadeIn", "fadeOut", "silence", "x"};
    const char* action = kActions[in.take<uint8_t>() % 7];
    const double from = in.take<double>(), to = in.take<double>();
    const SlotSample before = sampleFrom(in);
    const SampleEdit e = editSample(before, action, from, to);
    VK77_FUZZ_CHECK(e.changed == e.message.empty() || (e.message.empty() && !e.changed));
    if (!e.changed) return;
    const SlotSample& s = e.sample;
    VK77_FUZZ_CHECK(s.header.length == int32_t(s.data.size()));
    VK77_FUZZ_CHECK(s.low.empty() || s.low.size() == s.data.size());
    VK77_FUZZ_CHECK(s.header.loopLength >= 2 && s.header.loopStart >= 0);
    VK77_FUZZ_CHECK(s.header.loopLength == 2 || s.header.loopStart + s.header.loopLength <= s.header.length);
}

void peaks(Reader& in) {
    const int buckets = in.take<int16_t>();
    const double from = in.take<double>(), to = in.take<double>();
    const std::vector<int8_t> bytes(in.data, in.data + in.size);
    const SamplePeaks p = samplePeaks(bytes.data(), int32_t(bytes.size()), buckets, from, to);
    VK77_FUZZ_CHECK(p.from >= 0 && p.from <= p.to && p.to <= int32_t(bytes.size()));
    VK77_FUZZ_CHECK(p.pairs.size() == (buckets > 0 ? 2 * size_t(std::min(buckets, kMaxPeakBuckets)) : 0));
}

void align(Reader& in) {
    SliceSet set;
    const uint8_t flags = in.take<uint8_t>();
    set.grid = flags & 1;
    set.zero = flags & 2;
    const int count = in.take<uint8_t>() % (kMaxSlices + 1);
    for (int k = 0; k < count; ++k) set.marks[size_t(k)] = in.take<int32_t>() % 200000;
    set.markCount = int16_t(count);
    const SlotSample before = sampleFrom(in);
    settleMarkers(set, before.data.data(), int32_t(before.data.size()));
    const SliceAlign a = alignSlices(before, set);
    if (!a.message.empty()) return;
    VK77_FUZZ_CHECK(a.sample.header.length == int32_t(a.sample.data.size()));
    VK77_FUZZ_CHECK(a.sample.data.size() % 2 == 0 && a.sample.data.size() <= size_t(kMaxSampleLength));
    VK77_FUZZ_CHECK(isAligned(a.slices));
}

void onsets(Reader& in) {
    const double rate = in.take<double>();
    const int sens = in.take<int8_t>();
    const std::vector<int8_t> bytes(in.data, in.data + in.size);
    const OnsetAnalysis a = analyseOnsets(bytes.data(), int32_t(bytes.size()), rate);
    const std::vector<Onset> found = pickOnsets(a, sens);
    VK77_FUZZ_CHECK(found.empty() == !a.valid);
    VK77_FUZZ_CHECK(found.size() <= 64);
    for (size_t i = 1; i < found.size(); ++i) {
        VK77_FUZZ_CHECK(found[i].position > found[i - 1].position);
        VK77_FUZZ_CHECK(found[i].position < int32_t(bytes.size()));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Reader in{data, size};
    switch (in.take<uint8_t>() % 5) {
        case 0:
            convert(in);
            break;
        case 1:
            edit(in);
            break;
        case 2:
            peaks(in);
            break;
        case 3:
            align(in);
            break;
        default:
            onsets(in);
            break;
    }
    return 0;
}
