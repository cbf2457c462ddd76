// FastTracker 2's extended modules, versions 1.02 to 1.04. Version 1.04 keeps
// each instrument's sample data right after its headers; the older versions
// keep all instrument headers before the patterns and all sample data after them.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "formats/ForeignReaders.h"

namespace vk77::foreign {

namespace {

constexpr uint64_t kHeaderSizeAt = 60;
constexpr uint64_t kOrdersAt = 80;
constexpr uint64_t kSampleHeaderBytes = 40;
// Example: XM note 1 becomes our note 13.
constexpr int kXmNoteOffset = 12;  // XM's C-0 is note 1 where ours is 13
constexpr int kXmNotes = 96;
// In the note byte, 97 is the note-off value.
constexpr uint8_t kXmNoteOff = 97;
constexpr int kLastEffect = 35;  // "Z"
// Written at sample header byte 17. It counts only for 8-bit samples.
constexpr uint8_t kAdpcmMark = 0xAD;

// Bytes 0x10 to 0x50 set volume 0 to 64. From 0x60 up, the high nibble, 6 to 15, picks a letter by
// position and the low nibble is its parameter: 0x6A gives 'd' with 10, and 0xF3 gives 'g' with 3.
// Any other byte leaves the volume column empty.
void volumeColumn(uint8_t v, FCell& cell) {
    if (v >= 0x10 && v <= 0x50) {
        cell.volCmd = 'v';
        cell.volParam = uint8_t(v - 0x10);
    } else if (v >= 0x60) {
        static constexpr char kLetters[] = "dcbauhplrg";
        cell.volCmd = kLetters[(v >> 4) - 6];
        cell.volParam = v & 0x0F;
    }
}

// A packed cell flags which of its five bytes follow; a plain one has all five.
FCell readCell(const Rd& rd, uint64_t& at) {
    uint8_t b[5] = {};
    const uint8_t first = rd.u8(at++);
    // Bit k of the first byte says whether byte k follows. For example, 0x83 brings only the note
    // and the instrument; bytes left out stay zero.
    if (first & 0x80) {
        for (int k = 0; k < 5; ++k)
            if (first & (1 << k)) b[k] = rd.u8(at++);
    } else {
        b[0] = first;
        for (int k = 1; k < 5; ++k) b[k] = rd.u8(at++);
    }
    FCell cell;
    if (b[0] >= 1 && b[0] <= kXmNotes) cell.note = uint8_t(b[0] + kXmNoteOffset);
    if (b[0] == kXmNoteOff) cell.note = FCell::kNoteOff;
    cell.instrument = b[1];
    volumeColumn(b[2], cell);
    // Effect 0 with parameter 0 means no effect. Codes 10 to 35 become the letters A to Z, and
    // codes above 35 are dropped.
    if (b[3] <= kLastEffect && (b[3] != 0 || b[4] != 0)) {
        cell.effect = b[3] < 10 ? char('0' + b[3]) : char('A' + b[3] - 10);
        cell.param = b[4];
    }
    return cell;
}

// Returns where the next pattern begins.
uint64_t readPattern(const Rd& rd, uint64_t at, bool v102, int channels, FPattern& pattern) {
    const uint32_t headerBytes = rd.u32(at);
    // Version 1.02 stores one less than the row count in a byte at +5 and the packed size at +6.
    // Later versions store a 16-bit row count at +5 and the size at +7. A count outside 1..256
    // becomes 64.
    int rows = v102 ? rd.u8(at + 5) + 1 : rd.u16(at + 5);
    const uint16_t packedBytes = v102 ? rd.u16(at + 6) : rd.u16(at + 7);
    if (rows < 1 || rows > 256) rows = 64;
    pattern.rows = rows;
    pattern.cells.assign(size_t(rows) * size_t(channels), FCell{});
    if (packedBytes > 0) {
        // Cells are read only from the packed bytes after the header. A pattern with no packed
        // data stays all empty cells.
        const Rd data = rd.sub(at + headerBytes, packedBytes);
        uint64_t pos = 0;
        for (FCell& cell : pattern.cells) cell = readCell(data, pos);
    }
    return at + headerBytes + packedBytes;
}

uint64_t readPatterns(const Rd& rd, uint64_t at, bool v102, int count, FSong& song) {
    song.patterns.resize(size_t(count));
    for (FPattern& pattern : song.patterns) at = readPattern(rd, at, v102, song.channels, pattern);
    return at;
}

// A sample header, kept until its data is read.
struct SampleHead {
    // For ADPCM this is the unpacked size, which is why the stored data takes about half of it.
    uint64_t bytes = 0;  // as stored
    uint64_t loopStart = 0, loopLength = 0;
    uint8_t type = 0;
    bool adpcm = false;
};

FSample readSampleHeader(const Rd& rd, uint64_t h, SampleHead& head) {
    FSample sample;
    head.bytes = rd.u32(h);
    head.loopStart = rd.u32(h + 4);
    head.loopLength = rd.u32(h + 8);
    sample.volume = std::min<int>(rd.u8(h + 12), 64);
    const auto finetune = int8_t(rd.u8(h + 13));
    head.type = rd.u8(h + 14);
    const auto relativeNote = int8_t(rd.u8(h + 16));
    head.adpcm = rd.u8(h + 17) == kAdpcmMark && (head.type & 0x10) == 0;
    sample.name = rd.text(h + 18, 22);
    sample.sixteenBit = (head.type & 0x10) != 0;
    // Relative note and finetune shift from 8363 Hz in semitones: relative note 12 gives 16726 Hz,
    // and finetune -128 alone gives about 7893.6 Hz.
    sample.rate = 8363.0 * std::exp2((finetune / 128.0 + relativeNote) / 12.0);
    return sample;
}

// Returns where the next sample's data begins.
uint64_t readSampleData(const Rd& rd, uint64_t at, const SampleHead& head, FrameBudget& budget,
                        FSample& sample) {
    uint64_t frameBytes = 1;
    uint64_t next = at + head.bytes;
    if (head.adpcm) {
        adpcm(rd, at, budget.cap(head.bytes), sample.data);
        // ADPCM data is a 16-byte table plus half a byte per sample, rounded up; for example, 1001
        // samples take 16 + 501 = 517 bytes. frameBytes stays 1, so loop points are already in
        // samples.
        next = at + (head.bytes + 1) / 2 + 16;
    } else {
        const bool stereo = (head.type & 0x20) != 0;
        // For example, 16-bit stereo frames are 4 bytes, so a loop start at byte 400 becomes frame
        // 100.
        frameBytes = (sample.sixteenBit ? 2 : 1) * (stereo ? 2 : 1);
        const uint64_t stored = head.bytes / frameBytes;
        // Frames are capped both by the bytes left in the file and by the budget shared across all
        // samples.
        const uint64_t frames = budget.cap(std::min(stored, rd.left(at) / frameBytes));
        decodePcm(rd, at, frames, PcmLayout{sample.sixteenBit, true, stereo, true, stored}, sample.data);
    }
    budget.spend(sample.data.size());
    // Loop type 3 is passed on as 1.
    const int loop = head.type & 3;
    setLoop(sample, head.loopStart / frameBytes, (head.loopStart + head.loopLength) / frameBytes,
            loop == 2   ? 2
            : loop == 0 ? 0
                        : 1);
    // The next sample's position comes from the stored size, not from how much was decoded.
    return next;
}

// Reads one instrument's header and its sample headers, appending the
// instrument and its samples (without data). False when a header runs past
// the file, which ends instrument reading.
bool readInstrument(const Rd& rd, uint64_t& at, FSong& song, std::vector<SampleHead>& heads) {
    uint64_t headerBytes = rd.u32(at);
    // A zero header size is read as 29 bytes.
    if (headerBytes == 0) headerBytes = 29;
    if (!rd.has(at, headerBytes)) return false;
    FIns ins;
    ins.name = rd.text(at + 4, 22);
    const int count = rd.u16(at + 27);
    uint64_t next = at + headerBytes;
    // With a sample count outside 1..16 the instrument keeps its name and gets no samples. In that
    // case `next` skips only its header.
    if (count >= 1 && count <= 16) {
        const uint64_t stride = rd.u32(at + 29);
        std::vector<SampleHead> found(static_cast<size_t>(count));
        std::vector<FSample> samples;
        for (int k = 0; k < count; ++k) {
            const uint64_t h = next + uint64_t(k) * stride;
            // Returning here, before anything is appended, leaves the song unchanged when an
            // instrument is truncated.
            if (!rd.has(h, kSampleHeaderBytes)) return false;
            samples.push_back(readSampleHeader(rd, h, found[size_t(k)]));
        }
        const size_t first = song.samples.size();
        // The 96-byte note map at +33 gives, for each note, a sample index within this instrument.
        // Each index is stored as a 1-based song sample number; for example, with 3 earlier
        // samples, index 0 becomes 4. Indexes not below the count leave that note unmapped.
        for (int i = 0; i < kXmNotes; ++i)
            if (const uint8_t k = rd.u8(at + 33 + uint64_t(i)); k < count)
                ins.sampleMap[size_t(i + kXmNoteOffset)] = uint16_t(first + k + 1);
        // The envelope counts as on when bit 0 of the flags at +233 is set and there are more than
        // one point at +225.
        ins.envelope = (rd.u8(at + 233) & 1) != 0 && rd.u8(at + 225) > 1;
        song.samples.insert(song.samples.end(), samples.begin(), samples.end());
        // Sample headers are appended in step with song.samples so that heads[s] and
        // song.samples[s] describe the same sample.
        heads.insert(heads.end(), found.begin(), found.end());
        next += uint64_t(count) * stride;
    }
    song.instruments.push_back(ins);
    at = next;
    return true;
}

}  // namespace

void readXm(const Rd& rd, FSong& song) {
    song.name = rd.text(17, 20);
    song.tracker = rd.text(38, 20);
    if (song.tracker.empty()) song.tracker = "FastTracker 2";
    const uint16_t version = rd.u16(58);
    // For example, 0x0103 is shown as 1.03.
    if (version < 0x0102 || version > 0x0104) {
        char message[64];
        std::snprintf(message, sizeof message, "XM version %d.%02d is not supported (1.02 to 1.04)",
                      version >> 8, version & 0xFF);
        song.error = message;
        return;
    }
    const uint64_t headerBytes = rd.u32(kHeaderSizeAt);
    const int songLength = rd.u16(64);
    song.channels = rd.u16(68);
    const int patterns = rd.u16(70);
    const int instruments = rd.u16(72);
    song.speed = rd.u16(76) == 0 ? 6 : rd.u16(76);
    song.tempo = rd.u16(78) == 0 ? 125 : rd.u16(78);
    if (songLength > 256 || song.channels < 1 || song.channels > 64 || patterns > 256 || instruments > 128) {
        song.error = "damaged XM header";
        return;
    }
    // Order bytes start at 80 no matter what header size is declared.
    for (int k = 0; k < songLength; ++k) song.orders.push_back(rd.u8(kOrdersAt + uint64_t(k)));

    // The budget's frame limit is derived from the file size.
    FrameBudget budget(rd.size());
    std::vector<SampleHead> heads;
    // The header size counts from offset 60, so patterns begin there plus that size.
    uint64_t at = kHeaderSizeAt + headerBytes;
    // Version 1.04 keeps each instrument's sample data right after its headers, so data is read
    // one instrument at a time. A truncated instrument header stops all further instruments.
    if (version == 0x0104) {
        at = readPatterns(rd, at, false, patterns, song);
        for (int i = 0; i < instruments; ++i) {
            const size_t first = heads.size();
            if (!readInstrument(rd, at, song, heads)) break;
            for (size_t s = first; s < heads.size(); ++s)
                at = readSampleData(rd, at, heads[s], budget, song.samples[s]);
        }
        return;
    }
    for (int i = 0; i < instruments; ++i)
        if (!readInstrument(rd, at, song, heads)) break;
    // Only version 1.02 uses the shorter pattern header.
    at = readPatterns(rd, at, version == 0x0102, patterns, song);
    for (size_t s = 0; s < heads.size(); ++s) at = readSampleData(rd, at, heads[s], budget, song.samples[s]);
}

}  // namespace vk77::foreign
