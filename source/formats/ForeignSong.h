// XM, S3M and IT modules as read, before anything is folded into four tracks:
// any number of channels, instruments and samples, 16-bit frames, and cells
// that keep their source format's command letters.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vk77 {

constexpr int kForeignNotes = 120;    // C-0 .. B-9 in Impulse Tracker's octave numbering
constexpr int kForeignBaseNote = 61;  // C-5: the note that plays a sample at its rate

struct FCell {
    static constexpr uint8_t kNoteFade = 253, kNoteCut = 254, kNoteOff = 255;

    uint8_t note = 0;        // 1..120, or fade, cut, off; 0 none
    uint8_t instrument = 0;  // 1-based instrument (XM, IT) or sample (S3M); 0 none
    char volCmd = 0;         // volume-column letter, 0 none
    uint8_t volParam = 0;
    char effect = 0;  // effect letter, 0 none
    uint8_t param = 0;

    // Parameters alone do not make a cell busy.
    bool empty() const { return note == 0 && instrument == 0 && volCmd == 0 && effect == 0; }
    bool operator==(const FCell&) const = default;
};

struct FPattern {
    int rows = 64;             // 1..256
    std::vector<FCell> cells;  // row by row, the song's channels per row
};

struct FSample {
    std::string name;
    std::vector<int16_t> data;  // mono frames; 8-bit sources unscaled, -128..127
    bool sixteenBit = false;
    double rate = 8363;  // Hz at baseNote
    int baseNote = kForeignBaseNote;
    int64_t loopStart = 0;  // frames
    int64_t loopEnd = 0;    // frame after the loop, at most the frames held
    int loopType = 0;       // 0 none, 1 forward, 2 ping-pong
    int volume = 0;         // 0..64
    bool adlib = false;     // an S3M AdLib instrument: no sample data
};

struct FIns {
    std::string name;
    // 1-based sample per note index (note - 1), 0 none. Wider than a byte:
    // an XM song numbers its samples across all instruments.
    std::array<uint16_t, kForeignNotes> sampleMap{};
    std::array<uint8_t, kForeignNotes> noteMap{};  // 1-based note played per note index
    bool envelope = false;                         // a volume envelope is on (not kept)

    FIns();
};

struct FSong {
    std::string error;  // empty on success; the fields hold what was read up to it
    std::string format;
    std::string tracker;
    std::string name;
    int channels = 0;
    int speed = 6;            // ticks per row
    int tempo = 125;          // BPM
    std::vector<int> orders;  // as stored, marker values included
    std::vector<FPattern> patterns;
    std::vector<FSample> samples;  // sample n (1-based) is element n - 1
    std::vector<FIns> instruments;

    const FCell& cell(int pattern, int row, int channel) const {
        return patterns[size_t(pattern)].cells[size_t(row) * size_t(channels) + size_t(channel)];
    }
};

// "XM", "IT" or "S3M" when the image carries that format's signature, else empty.
std::string foreignFormat(const uint8_t* data, size_t size);

FSong readForeign(const uint8_t* data, size_t size);

namespace foreign {

// A bounded view of a file image: bytes beyond its end read as 0.
class Rd {
public:
    Rd(const uint8_t* data, uint64_t size) : data_(data), size_(size) {}

    uint64_t size() const { return size_; }
    uint8_t u8(uint64_t pos) const { return pos < size_ ? data_[pos] : 0; }
    uint16_t u16(uint64_t pos) const { return uint16_t(u8(pos) | u8(pos + 1) << 8); }
    uint32_t u32(uint64_t pos) const { return uint32_t(u16(pos)) | uint32_t(u16(pos + 2)) << 16; }
    // Whether `bytes` bytes from `pos` lie inside the image.
    bool has(uint64_t pos, uint64_t bytes) const { return pos <= size_ && bytes <= size_ - pos; }
    uint64_t left(uint64_t pos) const { return pos < size_ ? size_ - pos : 0; }
    bool holds(uint64_t pos, const char* text) const;
    // At most `n` bytes, stopping at a zero byte; other unprintable bytes become
    // spaces and trailing spaces go.
    std::string text(uint64_t pos, size_t n) const;
    // The `bytes` bytes from `pos` (fewer at the image's end) as an image of their own.
    Rd sub(uint64_t pos, uint64_t bytes) const;

private:
    const uint8_t* data_;
    uint64_t size_;
};

// Little-endian PCM frames. Mono data is cut to what the file holds; stereo
// data stores the second channel after the first, and the two are averaged.
void pcmAt(const Rd& rd, uint64_t offset, uint64_t frames, bool sixteenBit, bool isSigned, bool stereo,
           std::vector<int16_t>& out);

// ModPlug's 4-bit ADPCM: 16 signed deltas, then two codes a byte, low nibble first.
void adpcm(const Rd& rd, uint64_t offset, uint64_t frames, std::vector<int16_t>& out);

// Impulse Tracker's sample compression, 2.14 or (`it215`) 2.15. `position`
// moves past the blocks read, where a stereo sample's second channel begins.
void itDecompress(const Rd& rd, uint64_t& position, uint64_t frames, bool sixteenBit, bool it215,
                  std::vector<int16_t>& out);

// One instrument per sample, playing that sample on every note.
void identityInstruments(FSong& song);

}  // namespace foreign

}  // namespace vk77
