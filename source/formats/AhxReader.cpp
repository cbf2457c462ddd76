/*
 * Parses AHX and HivelyTracker instrument files and songs into SynthIns records with names.
 * readAhxInstruments chooses a reader by tag and version byte. An instrument file holds one record
 * followed by its name. A song is walked past its header, position list and tracks to reach its
 * records and then its name table. Lengths are checked before each record is read, and `out` is
 * assigned only after the whole file has parsed, so an error leaves it unchanged.
 */
#include "formats/AhxReader.h"

#include <algorithm>
#include <cstring>

namespace vk77 {

namespace {

constexpr size_t kRecordBytes = 22;
constexpr size_t kInstrumentFileHeader = 4 + kRecordBytes;
constexpr size_t kMaxNameBytes = 127;
constexpr const char* kNotOurs = "not an AHX or HivelyTracker file";
constexpr const char* kDamagedSong = "damaged song file";

bool tagged(const uint8_t* bytes, size_t length, const char* tag) {
    const size_t n = std::strlen(tag);
    return length >= n && std::memcmp(bytes, tag, n) == 0;
}

// AHX packs its effects in three bits: 6 and 7 stand for C and F.
uint8_t ahxEffect(int fx) {
    return uint8_t(fx == 6 ? 0xC : fx == 7 ? 0xF : fx);
}

// Four bytes per step. The top three bits hold fx2 and the next three hold fx1. The waveform joins
// the low two bits of byte 0 with the top bit of byte 1, which is followed by the fixed flag and a
// six-bit note. Bytes 2 and 3 are the parameters.
PlistStep ahxStep(const uint8_t* b) {
    PlistStep s;
    s.fx2 = ahxEffect(b[0] >> 5);
    s.fx1 = ahxEffect((b[0] >> 2) & 7);
    s.waveform = uint8_t((b[0] & 3) << 1 | b[1] >> 7);
    s.fixed = (b[1] & 0x40) != 0;
    s.note = b[1] & 0x3F;
    s.param1 = b[2];
    s.param2 = b[3];
    return s;
}

// One record and its steps, which the caller has checked are all present.
SynthIns readRecord(const uint8_t* record, bool hively) {
    // Byte 21 of the record is its step count.
    const size_t steps = record[21];
    SynthIns ins;
    if (hively) {
        // HivelyTracker's record and steps are our byte form without the extension.
        synthFromBytes(record, kRecordBytes + 5 * steps, ins);
        return ins;
    }
    // AHX steps have their own layout, so only the header goes through synthFromBytes, with its
    // step count zeroed. The steps are then decoded here and the whole result sanitised.
    uint8_t header[kRecordBytes];
    std::memcpy(header, record, kRecordBytes);
    header[21] = 0;
    synthFromBytes(header, kRecordBytes, ins);
    ins.plistLength = uint8_t(steps);
    for (size_t k = 0; k < steps; ++k) ins.plist[k] = ahxStep(record + kRecordBytes + 4 * k);
    synthSanitize(ins);
    return ins;
}

bool usesRingMod(const SynthIns& ins) {
    for (int k = 0; k < ins.plistLength; ++k) {
        const PlistStep& s = ins.plist[size_t(k)];
        for (int fx : {s.fx1, s.fx2})
            if (fx == 7 || fx == 8) return true;
    }
    return false;
}

// A zero-terminated text from `at`; `at` moves past its terminator.
std::string text(const uint8_t* bytes, size_t length, size_t& at) {
    std::string out;
    // Bytes past 127 are skipped rather than kept. `at` steps past the terminator even at the end
    // of the data, so it can pass `length`; the loop test makes the next read return empty.
    while (at < length && bytes[at] != 0) {
        if (out.size() < kMaxNameBytes) out += char(bytes[at]);
        ++at;
    }
    ++at;
    return out;
}

AhxInstrument instrument(const SynthIns& ins, std::string name) {
    return AhxInstrument{ins, std::move(name), usesRingMod(ins)};
}

std::string readInstrumentFile(const uint8_t* bytes, size_t length, std::vector<AhxInstrument>& out) {
    const bool hively = tagged(bytes, length, "HVLI");
    const uint8_t* record = bytes + 4;
    // The name follows the 26-byte header and the steps, which take 5 bytes each in HivelyTracker
    // and 4 in AHX.
    size_t at = kInstrumentFileHeader + size_t(record[21]) * (hively ? 5 : 4);
    if (length < at) return "damaged instrument file";
    const SynthIns ins = readRecord(record, hively);
    out = {instrument(ins, text(bytes, length, at))};
    return "";
}

// Where a song's instruments begin, or 0 when its tracks run past the end.
size_t instrumentsStart(const uint8_t* b, size_t length, bool hively, int positions, int channels) {
    // The track count is byte 11, plus one unless the top bit of byte 6 is set.
    const size_t trackLength = b[10];
    const size_t tracks = size_t(b[11]) + ((b[6] & 0x80) ? 0 : 1);
    size_t at = (hively ? 16 : 14) + size_t(b[13]) * 2 + size_t(positions) * size_t(channels) * 2;
    // AHX rows are a fixed 3 bytes, so the end of the tracks is computed directly.
    if (!hively) {
        at += tracks * trackLength * 3;
        return at <= length ? at : 0;
    }
    // HivelyTracker rows vary in length: a first byte of 0x3F takes 1 byte and any other takes 5.
    // Each row must therefore be visited, and the walk stops as soon as it runs off the data.
    for (size_t row = 0; row < tracks * trackLength; ++row) {
        if (at >= length) return 0;
        at += b[at] == 0x3F ? 1 : 5;
    }
    return at <= length ? at : 0;
}

std::string readSong(const uint8_t* b, size_t length, std::vector<AhxInstrument>& out) {
    const bool hively = b[0] == 'H';
    const int version = b[3];
    const int positions = (b[6] & 0x0F) << 8 | b[7];
    const int channels = hively ? (b[8] >> 2) + 4 : 4;
    const int count = b[12];
    // These limits turn away headers whose counts no valid file has.
    if (count > 64 || b[10] > 64 || positions > 1000 || channels > 16) return kDamagedSong;
    size_t at = instrumentsStart(b, length, hively, positions, channels);
    if (at == 0) return kDamagedSong;
    const size_t stepBytes = hively ? 5 : 4;
    std::vector<SynthIns> read;
    for (int i = 0; i < count; ++i) {
        // The first test makes byte 21 readable before the second one uses it.
        if (length < at + kRecordBytes || length < at + kRecordBytes + b[at + 21] * stepBytes)
            return kDamagedSong;
        SynthIns ins = readRecord(b + at, hively);
        at += kRecordBytes + b[at + 21] * stepBytes;
        // Version 0 of AHX kept only four bits for the modulation toggles.
        if (!hively && version == 0) {
            for (int k = 0; k < ins.plistLength; ++k) {
                PlistStep& s = ins.plist[size_t(k)];
                if (s.fx1 == 4) s.param1 &= 0x0F;
                if (s.fx2 == 4) s.param2 &= 0x0F;
            }
        }
        read.push_back(ins);
    }
    if (read.empty()) return "the song has no instruments";
    // The name table starts at the big-endian offset in bytes 4 and 5. After the title, each
    // instrument takes the next name in order.
    size_t names = size_t(b[4]) << 8 | b[5];
    text(b, length, names);  // the song's title
    std::vector<AhxInstrument> result;
    for (const SynthIns& ins : read) result.push_back(instrument(ins, text(b, length, names)));
    out = std::move(result);
    return "";
}

}  // namespace

std::string readAhxInstruments(const uint8_t* bytes, size_t length, std::vector<AhxInstrument>& out) {
    // Instrument files are tested first because "THXI" also begins with "THX". Songs are accepted
    // only with version bytes below 3 (AHX) or 2 (HivelyTracker).
    if (length >= kInstrumentFileHeader && (tagged(bytes, length, "THXI") || tagged(bytes, length, "HVLI")))
        return readInstrumentFile(bytes, length, out);
    if ((length >= 14 && tagged(bytes, length, "THX") && bytes[3] < 3) ||
        (length >= 16 && tagged(bytes, length, "HVL") && bytes[3] < 2))
        return readSong(bytes, length, out);
    return kNotOurs;
}

}  // namespace vk77
