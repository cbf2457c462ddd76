// Any bytes handed over as a saved song either load or are refused with the
// document untouched; a loaded song's blob loads back as the same song.
#include <cstdint>

#include "FuzzCheck.h"
#include "document/Document.h"
#include "formats/SongBlob.h"

namespace {

// The tag is left out: a blob's image is always written as a standard one.
bool sameSong(const vk77::Module& a, const vk77::Module& b) {
    for (int s = 0; s < vk77::kSlots; ++s)
        if (!vk77::sameSlices(a.slices[size_t(s)], b.slices[size_t(s)])) return false;
    return a.name == b.name && a.samples == b.samples && a.synths == b.synths && a.sliceKeys == b.sliceKeys &&
           a.songLength == b.songLength && a.orders == b.orders && a.numPatterns == b.numPatterns &&
           a.patterns == b.patterns && a.chip == b.chip && a.chipLo == b.chipLo;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static vk77::Document doc, back;
    const uint64_t rev = doc.rev;
    if (!doc.loadState(data, size).empty()) {
        VK77_FUZZ_CHECK(doc.rev == rev);
        return 0;
    }
    VK77_FUZZ_CHECK(doc.rev == rev + 1);
    for (int s = 0; s < vk77::kSlots; ++s) {
        const vk77::SliceSet& set = doc.song.slices[size_t(s)];
        VK77_FUZZ_CHECK(set.startCount <= set.markCount);
        for (int k = 0; k < set.markCount; ++k)
            VK77_FUZZ_CHECK(set.marks[size_t(k)] < doc.song.samples[size_t(s)].length);
    }
    VK77_FUZZ_CHECK(doc.song.sliceKeys < 0 || doc.song.slices[size_t(doc.song.sliceKeys)].startCount > 0);

    const std::vector<uint8_t> blob = vk77::songBlob(doc.song);
    VK77_FUZZ_CHECK(back.loadState(blob.data(), blob.size()).empty());
    VK77_FUZZ_CHECK(sameSong(back.song, doc.song));
    VK77_FUZZ_CHECK(vk77::songBlob(back.song) == blob);
    return 0;
}
