// Any bytes read as an XM, S3M or IT module give a song whose every part
// keeps the shape the converter relies on, or a message.
#include <cstdint>

#include "FuzzCheck.h"
#include "formats/ForeignSong.h"

namespace {

void checkSample(const vk77::FSample& s) {
    VK77_FUZZ_CHECK(s.loopStart >= 0 && s.loopStart <= s.loopEnd);
    VK77_FUZZ_CHECK(s.loopEnd <= int64_t(s.data.size()));
    VK77_FUZZ_CHECK(s.loopType >= 0 && s.loopType <= 2);
    VK77_FUZZ_CHECK(s.loopType == 0 || s.loopEnd - s.loopStart > 1);
    VK77_FUZZ_CHECK(s.volume >= 0 && s.volume <= 64);
    VK77_FUZZ_CHECK(s.rate > 0);
}

void checkCell(const vk77::FCell& c) {
    VK77_FUZZ_CHECK(c.note <= vk77::kForeignNotes || c.note >= vk77::FCell::kNoteFade);
    VK77_FUZZ_CHECK(c.volCmd == 0 || (c.volCmd >= 'a' && c.volCmd <= 'z'));
    VK77_FUZZ_CHECK(c.effect == 0 || (c.effect >= 'A' && c.effect <= 'Z') ||
                    (c.effect >= '0' && c.effect <= '9'));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const vk77::FSong song = vk77::readForeign(data, size);
    if (!song.error.empty()) return 0;
    VK77_FUZZ_CHECK(song.format == "XM" || song.format == "S3M" || song.format == "IT");
    VK77_FUZZ_CHECK(song.channels >= 0 && song.channels <= 64);
    for (const vk77::FPattern& p : song.patterns) {
        VK77_FUZZ_CHECK(p.rows >= 1 && p.rows <= 256);
        VK77_FUZZ_CHECK(p.cells.size() == size_t(p.rows) * size_t(song.channels));
        for (const vk77::FCell& c : p.cells) checkCell(c);
    }
    uint64_t frames = 0;
    for (const vk77::FSample& s : song.samples) {
        checkSample(s);
        frames += s.data.size();
    }
    VK77_FUZZ_CHECK(frames <= 8 * uint64_t(size));
    for (const vk77::FIns& ins : song.instruments)
        for (int i = 0; i < vk77::kForeignNotes; ++i) VK77_FUZZ_CHECK(ins.noteMap[size_t(i)] >= 1);
    return 0;
}
