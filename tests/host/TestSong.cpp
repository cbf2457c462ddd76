/*
 * Builds the songs shared by the host and plug-in tests and writes them to disk. loopedSong fills
 * four sample slots with looped waveforms. It fills both patterns with notes and effects picked by
 * fixed arithmetic on pattern, row and track, so each call returns the same song. richSong starts
 * from it and adds more, and writeSongFile saves a song either as a MOD file or as a song blob.
 */
#include "TestSong.h"

#include <cmath>
#include <fstream>

#include "formats/ModWriter.h"
#include "formats/SongBlob.h"
#include "song/PeriodTables.h"

namespace vk77::test {
namespace {

// The loop runs from loopStart to the end of the sample, and shape gives the byte at each
// position; every sample gets volume 48.
void writeSample(Module& song, int slot, int length, int loopStart, int (*shape)(int)) {
    SampleHdr& h = song.samples[size_t(slot)];
    h.length = length;
    h.loopStart = loopStart;
    h.loopLength = length - loopStart;
    h.volume = 48;
    for (int i = 0; i < length; ++i) song.chip[slotAddress(slot) + uint32_t(i)] = int8_t(shape(i));
}

// Runs of 16 bytes at 60 and 16 at -60, so one cycle is 32 bytes.
int square(int i) {
    return (i / 16) % 2 ? 60 : -60;
}
// Rises from -64 to 62 in steps of 2, repeating every 64 bytes.
int saw(int i) {
    return (i % 64) * 2 - 64;
}
// The result lies in -100..99.
int noise(int i) {
    return int((uint32_t(i) * 2654435761u >> 13) % 200) - 100;
}
// One cycle every 32 bytes, with peaks of about ±90.
int sine(int i) {
    return int(std::lround(90 * std::sin(i * 6.2831853 / 32)));
}

}  // namespace

Module loopedSong() {
    Module song;
    song.name = "host test";
    writeSample(song, 0, 64, 0, square);
    writeSample(song, 1, 128, 0, saw);
    writeSample(song, 2, 4096, 2048, noise);
    writeSample(song, 3, 32, 0, sine);
    song.numPatterns = 2;
    song.songLength = 3;
    song.orders[0] = 0;
    song.orders[1] = 1;
    song.orders[2] = 0;
    // A cell's effect is entry (row + 3·track + pattern) mod 8; for example, pattern 1, row 2,
    // track 1 gives entry 6, the empty effect.
    static constexpr uint8_t kEffects[][2] = {{0x0, 0x37}, {0x4, 0x46}, {0xA, 0x02}, {0x1, 0x01},
                                              {0x2, 0x02}, {0xC, 0x20}, {0x0, 0x00}, {0xE, 0x93}};
    for (int p = 0; p < 2; ++p)
        for (int row = 0; row < kRows; ++row)
            for (int t = 0; t < kTracks; ++t) {
                Note& n = song.patterns[size_t(cellIndex(p, row, t))];
                // Track t has a note on every row where row + t is a multiple of 4, for example
                // rows 3, 7, 11 and so on for track 1, and uses sample number t + 1.
                if ((row + t) % 4 == 0) {
                    n.period = kNotePeriods[size_t((row * 5 + t * 7 + p * 3) % 36)];
                    n.sample = uint8_t(t + 1);
                }
                const auto& e = kEffects[size_t((row + t * 3 + p) % 8)];
                n.cmd = e[0];
                n.param = e[1];
            }
    return song;
}

Module richSong() {
    Module song = loopedSong();
    song.patterns[size_t(cellIndex(97, 10, 2))] = Note{428, 2, 0xC, 0x30};
    // The low plane is filled over slot 2's full 4,096-byte length.
    for (int i = 0; i < song.samples[2].length; ++i)
        song.chipLo[slotAddress(2) + uint32_t(i)] = int8_t(i % 63 - 31);
    song.synths[5].active = true;
    song.synths[5].plistLength = 2;
    song.synths[5].plist[1].note = 12;
    song.synths[5].clock = 2;
    song.slices[2].markCount = 2;
    song.slices[2].marks[0] = 0;
    song.slices[2].marks[1] = 1024;
    song.slices[2].startCount = 2;
    song.slices[2].starts[1] = 1024;
    song.sliceKeys = 2;
    return song;
}

std::string writeSongFile(const Module& song, const std::string& path, bool asBlob) {
    const auto bytes = asBlob ? songBlob(song) : saveMod(song);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
}

}  // namespace vk77::test
