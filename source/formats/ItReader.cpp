// Impulse Tracker modules. Instruments, samples and patterns are found through
// 32-bit file offsets listed after the order list; pattern data repeats a
// channel's last mask, note, instrument, volume or command on request.
#include <algorithm>

#include "formats/ForeignReaders.h"

namespace vk77::foreign {

namespace {

// Byte 64 begins 64 panning bytes, one per channel; bit 7 set switches that channel off.
constexpr uint64_t kPanningAt = 64;
// The order list starts at byte 192 and is followed by the instrument, sample and pattern pointer
// tables, four bytes per entry.
constexpr uint64_t kOrdersAt = 192;
constexpr int kItChannels = 64;
// Only this value ends the list; any other order value, markers included, is kept as stored.
constexpr uint8_t kEndOfSong = 255;
constexpr uint64_t kSampleHeaderBytes = 80;
constexpr uint64_t kInstrumentBytes = 304;  // up to the new-format envelope
// This convert value selects ModPlug ADPCM, and only for 8-bit samples.
constexpr uint8_t kAdpcmConvert = 255;

// A header that is out of reach or lacks "IMPS" gives a default, empty sample. Flag bit 1 means
// data is present, 2 sixteen-bit, 4 stereo and 8 compressed. The shared budget caps how many
// frames are decoded.
FSample readSample(const Rd& rd, uint64_t at, FrameBudget& budget) {
    FSample sample;
    if (!rd.has(at, kSampleHeaderBytes) || !rd.holds(at, "IMPS")) return sample;
    const uint8_t flags = rd.u8(at + 18);
    sample.volume = std::min<int>(rd.u8(at + 19), 64);
    sample.name = rd.text(at + 20, 26);
    // A blank long name falls back to the 12-byte name at offset 4.
    if (sample.name.empty()) sample.name = rd.text(at + 4, 12);
    const uint8_t convert = rd.u8(at + 46);
    const uint64_t frames = rd.u32(at + 48);
    sample.rate = rd.u32(at + 60) == 0 ? 8363 : rd.u32(at + 60);
    const uint64_t data = rd.u32(at + 72);
    sample.sixteenBit = (flags & 2) != 0;
    const bool stereo = (flags & 4) != 0;
    // A count of 0 or above kMostFrames skips the data, so any loop set below clamps to nothing.
    if ((flags & 1) && frames >= 1 && frames <= kMostFrames) {
        const uint64_t wanted = budget.cap(frames);
        if (convert == kAdpcmConvert && !sample.sixteenBit)
            adpcm(rd, data, wanted, sample.data);
        else if (flags & 8)
            itCompressedSample(rd, data, wanted, sample.sixteenBit, (convert & 4) != 0, stereo, sample.data);
        else
            decodePcm(rd, data, wanted,
                      PcmLayout{sample.sixteenBit, (convert & 1) != 0, stereo, false, frames}, sample.data);
        // Charges what was actually decoded, which is fewer than wanted when the file ends early.
        budget.spend(sample.data.size());
    }
    const uint32_t loopBegin = rd.u32(at + 52), loopEnd = rd.u32(at + 56);
    const uint32_t sustainBegin = rd.u32(at + 64), sustainEnd = rd.u32(at + 68);
    // The normal loop wins over the sustain loop, and bits 0x40 and 0x80 pick ping-pong for each.
    // A begin not below its end means no loop: begin 100 with end 100 is skipped.
    if ((flags & 0x10) && loopBegin < loopEnd)
        setLoop(sample, loopBegin, loopEnd, flags & 0x40 ? 2 : 1);
    else if ((flags & 0x20) && sustainBegin < sustainEnd)
        setLoop(sample, sustainBegin, sustainEnd, flags & 0x80 ? 2 : 1);
    return sample;
}

// Reads 120 pairs of note and sample from offset 64. A note byte of 120 or more keeps the default
// mapping for that index. A sample number above the song's count becomes 0: with 10 samples, a
// byte of 12 maps to none.
FIns readInstrument(const Rd& rd, uint64_t at, int samples, bool oldFormat) {
    FIns ins;
    if (!rd.has(at, kInstrumentBytes) || !rd.holds(at, "IMPI")) return ins;
    ins.name = rd.text(at + 32, 26);
    for (int i = 0; i < kForeignNotes; ++i) {
        const uint8_t note = rd.u8(at + 64 + 2 * uint64_t(i));
        const uint8_t sample = rd.u8(at + 65 + 2 * uint64_t(i));
        if (note < kForeignNotes) ins.noteMap[size_t(i)] = uint8_t(note + 1);
        ins.sampleMap[size_t(i)] = sample > samples ? 0 : sample;
    }
    // An instrument from a song whose compatible version is below 0x200 keeps the flag at byte 17,
    // a newer one at byte 304.
    ins.envelope = (rd.u8(at + (oldFormat ? 17 : 304)) & 1) != 0;
    return ins;
}

// The parameter is counted from the start of its range, so 70 falls in 65..74 and gives 'a' with
// 5. Bytes 125..127 and above 212 match no range and leave volCmd as it was.
void volumeColumn(uint8_t v, FCell& cell) {
    struct Range {
        uint8_t first, last;
        char letter;
    };
    static constexpr Range kRanges[] = {{0, 64, 'v'},    {65, 74, 'a'},   {75, 84, 'b'},   {85, 94, 'c'},
                                        {95, 104, 'd'},  {105, 114, 'e'}, {115, 124, 'f'}, {128, 192, 'p'},
                                        {193, 202, 'g'}, {203, 212, 'h'}};
    for (const Range& r : kRanges) {
        if (v >= r.first && v <= r.last) {
            cell.volCmd = r.letter;
            cell.volParam = uint8_t(v - r.first);
            return;
        }
    }
}

// Bytes 0..119 become notes 1..120, 255 becomes off and 254 cut. Any other byte, 120..253, becomes
// fade.
uint8_t readNote(uint8_t raw) {
    if (raw < kForeignNotes) return uint8_t(raw + 1);
    if (raw == 255) return FCell::kNoteOff;
    if (raw == 254) return FCell::kNoteCut;
    return FCell::kNoteFade;
}

// One cell as the packed data places it.
struct PlacedCell {
    int row, channel;
    FCell cell;
};

// What a channel's next entry may repeat.
struct ChannelMemory {
    uint8_t mask = 0;
    FCell last;
};

struct PatternRead {
    int rows = 64;
    std::vector<PlacedCell> cells;
};

// A pointer of 0 means an empty 64-row pattern. The row count is at +2 and the packed data starts
// at +8.
PatternRead readPattern(const Rd& rd, uint64_t at, const std::array<bool, kItChannels>& enabled) {
    PatternRead pattern;
    if (at == 0 || !rd.has(at, 8)) return pattern;
    pattern.rows = rd.u16(at + 2);
    if (pattern.rows < 1 || pattern.rows > 256) pattern.rows = 64;
    std::array<ChannelMemory, kItChannels> memory{};
    at += 8;
    // Only zero bytes advance the row. Past the image's end u8 returns 0, so a truncated pattern
    // still ends, one row per missing byte.
    for (int row = 0; row < pattern.rows;) {
        const uint8_t head = rd.u8(at++);
        if (head == 0) {
            ++row;
            continue;
        }
        // Bit 7 only announces a new mask, so head 0x81 means channel 0 with a mask byte
        // following.
        const int channel = (head - 1) & 63;
        ChannelMemory& m = memory[size_t(channel)];
        if (head & 0x80) m.mask = rd.u8(at++);
        FCell cell;
        if (m.mask & 1) m.last.note = readNote(rd.u8(at++));
        if (m.mask & 2) m.last.instrument = rd.u8(at++);
        if (m.mask & 4) {
            // Cleared first, so a byte matching no range leaves the channel with no volume
            // command.
            m.last.volCmd = 0;
            volumeColumn(rd.u8(at++), m.last);
        }
        if (m.mask & 8) {
            const uint8_t command = rd.u8(at++);
            const uint8_t param = rd.u8(at++);
            // Commands 1..26 become 'A'..'Z', so 20 becomes 'T'. Any other command gives no effect
            // and parameter 0.
            const bool known = command >= 1 && command <= 26;
            m.last.effect = known ? char('A' + command - 1) : 0;
            m.last.param = known ? param : 0;
        }
        // Mask bits 1, 2, 4 and 8 bring new values and bits 16..128 repeat the remembered ones;
        // either bit puts the value in the cell.
        if (m.mask & (1 | 16)) cell.note = m.last.note;
        if (m.mask & (2 | 32)) cell.instrument = m.last.instrument;
        if (m.mask & (4 | 64)) cell.volCmd = m.last.volCmd, cell.volParam = m.last.volParam;
        if (m.mask & (8 | 128)) cell.effect = m.last.effect, cell.param = m.last.param;
        // The memory above is updated even for a switched-off channel, so its later repeats still
        // match the file.
        if (enabled[size_t(channel)] && !cell.empty()) pattern.cells.push_back({row, channel, cell});
    }
    return pattern;
}

std::string trackerName(uint16_t createdWith) {
    // Only the top four bits of the created-with word are checked: 1 and 5 are named, and every
    // other value gives the default.
    switch (createdWith >> 12) {
        case 1:
            return "Schism Tracker";
        case 5:
            return "OpenMPT";
        default:
            return "Impulse Tracker";
    }
}

}  // namespace

void readIt(const Rd& rd, FSong& song) {
    song.name = rd.text(4, 26);
    song.tracker = trackerName(rd.u16(40));
    const int orders = rd.u16(32), instruments = rd.u16(34), samples = rd.u16(36), patterns = rd.u16(38);
    const uint16_t compatible = rd.u16(42);
    const bool instrumentMode = (rd.u16(44) & 4) != 0;
    song.speed = rd.u8(50) == 0 ? 6 : rd.u8(50);
    song.tempo = rd.u8(51) < 32 ? 125 : rd.u8(51);
    // The has check keeps the order list and all three pointer tables inside the image. With 10
    // orders, 2 instruments, 3 samples and 4 patterns, 192 + 10 + 36 = 238 bytes are needed.
    if (patterns > 4000 || samples > 4000 || instruments > 255 || orders > 1024 ||
        !rd.has(0, kOrdersAt + uint64_t(orders) + 4 * uint64_t(instruments + samples + patterns))) {
        song.error = "damaged IT header";
        return;
    }
    for (int k = 0; k < orders && rd.u8(kOrdersAt + uint64_t(k)) != kEndOfSong; ++k)
        song.orders.push_back(rd.u8(kOrdersAt + uint64_t(k)));

    const uint64_t instrumentPointers = kOrdersAt + uint64_t(orders);
    const uint64_t samplePointers = instrumentPointers + 4 * uint64_t(instruments);
    const uint64_t patternPointers = samplePointers + 4 * uint64_t(samples);
    // One budget, sized from the whole file, covers every sample, so the frames decoded in total
    // stay bounded.
    FrameBudget budget(rd.size());
    for (int s = 0; s < samples; ++s)
        song.samples.push_back(readSample(rd, rd.u32(samplePointers + 4 * uint64_t(s)), budget));
    if (instrumentMode) {
        for (int i = 0; i < instruments; ++i)
            song.instruments.push_back(readInstrument(rd, rd.u32(instrumentPointers + 4 * uint64_t(i)),
                                                      samples, compatible < 0x200));
    } else {
        // Without instrument mode, each cell's instrument number names a sample through these
        // one-to-one instruments.
        identityInstruments(song);
    }

    // Channels switched off by their panning byte drop their cells.
    std::array<bool, kItChannels> enabled{};
    for (int c = 0; c < kItChannels; ++c) enabled[size_t(c)] = (rd.u8(kPanningAt + uint64_t(c)) & 0x80) == 0;
    std::vector<PatternRead> read;
    // Two passes are needed: the cell grid's width must be known before any cell is placed, so it
    // grows to the highest kept channel plus one (channel 9 gives 10), and is at least 1.
    song.channels = 1;
    for (int p = 0; p < patterns; ++p) {
        read.push_back(readPattern(rd, rd.u32(patternPointers + 4 * uint64_t(p)), enabled));
        for (const PlacedCell& placed : read.back().cells)
            song.channels = std::max(song.channels, placed.channel + 1);
    }
    for (const PatternRead& r : read) {
        FPattern& pattern = song.patterns.emplace_back();
        pattern.rows = r.rows;
        // Positions where no cell was placed stay as empty default cells.
        pattern.cells.resize(size_t(r.rows) * size_t(song.channels));
        for (const PlacedCell& placed : r.cells)
            pattern.cells[size_t(placed.row) * size_t(song.channels) + size_t(placed.channel)] = placed.cell;
    }
}

}  // namespace vk77::foreign
