// Scream Tracker 3 modules. Instruments and patterns are found through 16-bit
// paragraph pointers (units of 16 bytes) listed after the order list.
#include <algorithm>

#include "formats/ForeignReaders.h"

namespace vk77::foreign {

namespace {

constexpr uint64_t kChannelSettingsAt = 64;
constexpr int kS3mChannels = 32;
constexpr uint64_t kOrdersAt = 96;
constexpr uint8_t kEndOfSong = 255;
constexpr uint64_t kParagraph = 16;  // bytes

struct Channels {
    std::array<bool, kS3mChannels> enabled{};
    int count = 0;
};

Channels readChannels(const Rd& rd) {
    Channels channels;
    for (int c = 0; c < kS3mChannels; ++c) {
        channels.enabled[size_t(c)] = rd.u8(kChannelSettingsAt + uint64_t(c)) < 128;
        if (channels.enabled[size_t(c)]) channels.count = c + 1;
    }
    return channels;
}

FSample readSample(const Rd& rd, uint64_t at, bool signedData, FrameBudget& budget) {
    FSample sample;
    sample.name = rd.text(at + 48, 28);
    if (sample.name.empty()) sample.name = rd.text(at + 1, 12);
    const uint8_t type = rd.u8(at);
    if (type != 1) {
        sample.adlib = type != 0;
        return sample;
    }
    const uint64_t data = (uint64_t(rd.u8(at + 13)) << 16 | rd.u16(at + 14)) * kParagraph;
    const uint64_t frames = rd.u32(at + 16);
    const uint64_t loopBegin = rd.u32(at + 20), loopEnd = rd.u32(at + 24);
    sample.volume = std::min<int>(rd.u8(at + 28), 64);
    const uint8_t pack = rd.u8(at + 30), flags = rd.u8(at + 31);
    sample.rate = rd.u32(at + 32) == 0 ? 8363 : rd.u32(at + 32);
    sample.sixteenBit = (flags & 4) != 0;
    if (frames > kMostFrames) return sample;
    if (pack == 4 && !sample.sixteenBit)
        adpcm(rd, data, budget.cap(frames), sample.data);
    else
        decodePcm(rd, data, budget.cap(frames),
                  PcmLayout{sample.sixteenBit, signedData, (flags & 2) != 0, false, frames}, sample.data);
    budget.spend(sample.data.size());
    if (flags & 1) setLoop(sample, loopBegin, loopEnd, 1);
    return sample;
}

FCell readCell(const Rd& rd, uint64_t& at, uint8_t what) {
    FCell cell;
    if (what & 0x20) {
        const uint8_t note = rd.u8(at++);
        cell.instrument = rd.u8(at++);
        if (note == FCell::kNoteCut) {
            cell.note = note;
        } else if (note != 255 && (note & 0x0F) < 12 &&
                   (note >> 4) * 12 + (note & 0x0F) + 13 <= kForeignNotes) {
            cell.note = uint8_t((note >> 4) * 12 + (note & 0x0F) + 13);
        }
    }
    if (what & 0x40) {
        const uint8_t volume = rd.u8(at++);
        if (volume <= 64) {
            cell.volCmd = 'v';
            cell.volParam = volume;
        }
    }
    if (what & 0x80) {
        const uint8_t command = rd.u8(at++);
        const uint8_t param = rd.u8(at++);
        if (command >= 1 && command <= 26) {
            cell.effect = char('A' + command - 1);
            cell.param = param;
        }
    }
    return cell;
}

// A pattern pointer of 0 stands for an empty pattern.
FPattern readPattern(const Rd& rd, uint64_t at, const Channels& channels) {
    FPattern pattern;
    pattern.cells.resize(size_t(pattern.rows) * size_t(channels.count));
    if (at == 0) return pattern;
    at += 2;  // the packed length
    for (int row = 0; row < pattern.rows; ++row) {
        while (const uint8_t what = rd.u8(at++)) {
            const FCell cell = readCell(rd, at, what);
            const int c = what & 31;
            if (channels.enabled[size_t(c)])
                pattern.cells[size_t(row) * size_t(channels.count) + size_t(c)] = cell;
        }
    }
    return pattern;
}

std::string trackerName(uint16_t version) {
    switch (version >> 12) {
        case 3:
            return "Impulse Tracker (S3M)";
        case 4:
            return "Schism Tracker (S3M)";
        case 5:
            return "OpenMPT (S3M)";
        default:
            return "Scream Tracker 3";
    }
}

}  // namespace

void readS3m(const Rd& rd, FSong& song) {
    song.name = rd.text(0, 28);
    song.tracker = trackerName(rd.u16(40));
    const int orders = rd.u16(32), instruments = rd.u16(34), patterns = rd.u16(36);
    const bool signedData = rd.u16(42) == 1;
    song.speed = rd.u8(49) == 0 ? 6 : rd.u8(49);
    song.tempo = rd.u8(50) < 32 ? 125 : rd.u8(50);
    if (patterns > 256 || instruments > 255 || orders > 1024 ||
        !rd.has(0, kOrdersAt + uint64_t(orders) + 2 * uint64_t(instruments + patterns))) {
        song.error = "damaged S3M header";
        return;
    }
    const Channels channels = readChannels(rd);
    song.channels = channels.count;
    for (int k = 0; k < orders && rd.u8(kOrdersAt + uint64_t(k)) != kEndOfSong; ++k)
        song.orders.push_back(rd.u8(kOrdersAt + uint64_t(k)));

    const uint64_t instrumentPointers = kOrdersAt + uint64_t(orders);
    const uint64_t patternPointers = instrumentPointers + 2 * uint64_t(instruments);
    FrameBudget budget(rd.size());
    for (int i = 0; i < instruments; ++i)
        song.samples.push_back(
            readSample(rd, rd.u16(instrumentPointers + 2 * uint64_t(i)) * kParagraph, signedData, budget));
    identityInstruments(song);
    for (int p = 0; p < patterns; ++p)
        song.patterns.push_back(
            readPattern(rd, rd.u16(patternPointers + 2 * uint64_t(p)) * kParagraph, channels));
}

}  // namespace vk77::foreign
