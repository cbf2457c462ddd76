// Builds XM, S3M and IT images byte by byte, with sample codings of our own,
// so the foreign reader's tests do not depend on files from elsewhere.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace vk77::test {

// A growing little-endian byte image.
struct Bytes {
    // The image itself; every writer grows it first, so a write past the end zero-fills any gap
    // instead of failing.
    std::vector<uint8_t> b;

    size_t size() const { return b.size(); }
    // Only ever lengthens: a smaller end leaves the vector alone, so rewriting earlier bytes never
    // truncates what follows.
    void grow(size_t end) {
        if (b.size() < end) b.resize(end);
    }
    // Keeps the low 8 bits of v, so negative values wrap: -12 is stored as 0xF4.
    void u8(size_t at, int v) {
        grow(at + 1);
        b[at] = uint8_t(v);
    }
    // Low byte first, then high: 0x0104 becomes 04 01.
    void u16(size_t at, int v) {
        u8(at, v);
        u8(at + 1, v >> 8);
    }
    // Two 16-bit halves, low half first: 276 (0x114) becomes 14 01 00 00.
    void u32(size_t at, uint32_t v) {
        u16(at, int(v & 0xFFFF));
        u16(at + 2, int(v >> 16));
    }
    // Copies the string's bytes with no terminator or padding; the rest of a fixed-width field
    // keeps the zeros grow left there.
    void text(size_t at, const std::string& s) {
        grow(at + s.size());
        std::memcpy(b.data() + at, s.data(), s.size());
    }
    // Appends at the next multiple of `align` and returns where.
    size_t append(const std::vector<uint8_t>& data, size_t align = 1) {
        // Rounds the current size up to the alignment: with 83 bytes and align 16, at is 96 and
        // bytes 83..95 become zero padding; with align 1 at is just the size. S3mBuilder divides
        // the result by 16 to get paragraph pointers.
        const size_t at = (b.size() + align - 1) / align * align;
        grow(at);
        b.insert(b.end(), data.begin(), data.end());
        return at;
    }
};

// Two bytes per frame, low byte first: -2 (0xFFFE) becomes FE FF.
inline std::vector<uint8_t> le16(const std::vector<int16_t>& frames) {
    std::vector<uint8_t> out;
    for (int16_t f : frames) out.push_back(uint8_t(f)), out.push_back(uint8_t(uint16_t(f) >> 8));
    return out;
}

// Keeps only the low byte, so frames outside -128..127 wrap; callers feed it 8-bit frames or 8-bit
// deltas.
inline std::vector<uint8_t> bytes8(const std::vector<int16_t>& frames) {
    std::vector<uint8_t> out;
    for (int16_t f : frames) out.push_back(uint8_t(f));
    return out;
}

// XM's delta coding: each value stored as its difference from the one before.
inline std::vector<int16_t> deltas(const std::vector<int16_t>& frames) {
    // Each difference is taken in int and cut to 16 bits, so it wraps modulo 65536: 1000 then
    // -32768 gives -33768, stored as 31768; adding the deltas back with the same wrap restores the
    // frames. Through bytes8, -20 after 10 gives -30, stored as 0xE2.
    std::vector<int16_t> out;
    int16_t last = 0;
    for (int16_t f : frames) out.push_back(int16_t(f - last)), last = f;
    return out;
}

// ModPlug's ADPCM: the 16 deltas, then the codes, two to a byte, low nibble first.
inline std::vector<uint8_t> adpcmBytes(const std::array<int8_t, 16>& table, const std::vector<int>& codes) {
    // The 16 table bytes come first; codes are then paired, e.g. {1, 2, 15, 8, 7} gives 0x21,
    // 0x8F, 0x07, an odd count leaving the last high nibble zero. Codes must stay within 0..15,
    // since a larger first code would spill into its partner's nibble.
    std::vector<uint8_t> out(table.begin(), table.end());
    for (size_t k = 0; k < codes.size(); k += 2)
        out.push_back(uint8_t(codes[k] | (k + 1 < codes.size() ? codes[k + 1] << 4 : 0)));
    return out;
}

// ---- XM ----

struct XmSample {
    std::vector<uint8_t> data;  // as stored (delta-coded or ADPCM)
    uint32_t length = 0;        // bytes as the header declares
    uint32_t loopStart = 0, loopLength = 0;
    // Each is written as a single byte, so relativeNote -12 is stored as 0xF4 and volumes above
    // 255 wrap.
    int volume = 64, finetune = 0, relativeNote = 0, type = 0, mark = 0;
    std::string name;
};

// keymap, envelopePoints and envelopeFlags reach the image only when the instrument has samples;
// without them only the 29-byte short header is written.
struct XmInstrument {
    std::string name;
    std::vector<XmSample> samples;
    std::array<uint8_t, 96> keymap{};
    int envelopePoints = 0, envelopeFlags = 0;
};

// rows may be 0 or above 255; packed is copied unchanged after the pattern header, so it must
// already hold rows times channels cells.
struct XmPattern {
    int rows = 64;
    std::vector<uint8_t> packed;
};

// Defaults give a minimal version 0x0104 song: one order, one empty 64-row pattern and no
// instruments.
struct XmBuilder {
    uint16_t version = 0x0104;
    std::string name = "xm song", tracker;
    int channels = 2, speed = 0, tempo = 0;
    std::vector<uint8_t> orders{0};
    std::vector<XmPattern> patterns{XmPattern{}};
    std::vector<XmInstrument> instruments;

    // Writes the fixed header up to byte 336, then the body in one of two layouts: from 0x0104 on,
    // all patterns come first and each instrument's headers are followed at once by its sample
    // data; older versions put every instrument header first, then the patterns, then all sample
    // data in instrument order.
    std::vector<uint8_t> build() const {
        Bytes x;
        x.text(0, "Extended Module: ");
        x.text(17, name);
        x.u8(37, 0x1A);
        x.text(38, tracker);
        x.u16(58, version);
        // The value at 60 plus the 60 bytes before it reaches 336, the point grow pads the header
        // to below.
        x.u32(60, 276);
        x.u16(64, int(orders.size()));
        x.u16(68, channels);
        x.u16(70, int(patterns.size()));
        x.u16(72, int(instruments.size()));
        x.u16(76, speed);
        x.u16(78, tempo);
        // Order k goes to byte 80 + k; the 256 slots end at 335, and grow(336) zero-fills any that
        // are unused.
        for (size_t k = 0; k < orders.size(); ++k) x.u8(80 + k, orders[k]);
        x.grow(336);
        // True for 0x0102 and 0x0103, selecting the second layout.
        const bool old = version < 0x0104;
        if (!old) addPatterns(x);
        for (const XmInstrument& ins : instruments) {
            addInstrumentHeaders(x, ins);
            if (!old) addSampleData(x, ins);
        }
        if (old) {
            addPatterns(x);
            for (const XmInstrument& ins : instruments) addSampleData(x, ins);
        }
        return x.b;
    }

private:
    // Each pattern gets a short header at the current end followed directly by its packed bytes.
    // Version 0x0102 uses 8 bytes with rows - 1 in one byte at +5, so 256 rows fit as 255; the
    // others use 9 bytes with a 16-bit row count at +5. Byte +4 is always left zero by the padding
    // from grow.
    void addPatterns(Bytes& x) const {
        for (const XmPattern& p : patterns) {
            const size_t at = x.size();
            if (version == 0x0102) {
                x.u32(at, 8);
                x.u8(at + 5, p.rows - 1);
                x.u16(at + 6, int(p.packed.size()));
            } else {
                x.u32(at, 9);
                x.u16(at + 5, p.rows);
                x.u16(at + 7, int(p.packed.size()));
            }
            x.append(p.packed);
        }
    }
    // Writes one instrument header, 263 bytes with samples or 29 without, then a 40-byte header
    // per sample. Sample data is left to the caller so build can choose where it goes.
    static void addInstrumentHeaders(Bytes& x, const XmInstrument& ins) {
        const size_t at = x.size();
        x.u32(at, ins.samples.empty() ? 29 : 263);
        x.text(at + 4, ins.name);
        x.u16(at + 27, int(ins.samples.size()));
        if (!ins.samples.empty()) {
            x.u32(at + 29, 40);
            for (size_t i = 0; i < 96; ++i) x.u8(at + 33 + i, ins.keymap[i]);
            x.u8(at + 225, ins.envelopePoints);
            x.u8(at + 233, ins.envelopeFlags);
            x.grow(at + 263);
        } else {
            x.grow(at + 29);
        }
        for (const XmSample& s : ins.samples) {
            // Each sample header is exactly 40 bytes: the three 32-bit words, volume, finetune,
            // type, a zero byte at +15, relative note, mark, and a 22-byte name.
            const size_t h = x.size();
            x.u32(h, s.length);
            x.u32(h + 4, s.loopStart);
            x.u32(h + 8, s.loopLength);
            x.u8(h + 12, s.volume);
            x.u8(h + 13, s.finetune);
            x.u8(h + 14, s.type);
            x.u8(h + 16, s.relativeNote);
            x.u8(h + 17, s.mark);
            x.text(h + 18, s.name);
            x.grow(h + 40);
        }
    }
    // Data blocks are laid end to end with no padding in header order, so their placement follows
    // only from each header's declared length.
    static void addSampleData(Bytes& x, const XmInstrument& ins) {
        for (const XmSample& s : ins.samples) x.append(s.data);
    }
};

// ---- S3M ----

struct S3mSample {
    int type = 1;  // 1 sample, 2.. AdLib
    std::string name, fileName;
    std::vector<uint8_t> data;
    // length, loop bounds and rate are copied into the header unchanged; nothing here checks them
    // against data.
    uint32_t length = 0, loopBegin = 0, loopEnd = 0, rate = 8363;
    int volume = 64, pack = 0, flags = 0;
};

// Defaults give one empty pattern, orders {0, 255}, no samples and only channel 0 enabled.
struct S3mBuilder {
    std::string name = "s3m song";
    int version = 0x1320, sampleFormat = 2, speed = 6, tempo = 125;
    std::array<uint8_t, 32> channelSettings{};  // all enabled unless set to 255
    std::vector<uint8_t> orders{0, 255};
    std::vector<S3mSample> samples;
    std::vector<std::vector<uint8_t>> patterns{std::vector<uint8_t>(64, 0)};  // packed rows

    // Turns every channel off, then channel 0 back on, so a fresh builder has exactly one channel.
    S3mBuilder() { channelSettings.fill(255), channelSettings[0] = 0; }

    // Lays out the 96-byte header, the order table and two tables of 16-bit paragraph pointers
    // (offset / 16). Sample headers are reserved next so their pointers are known, then the
    // patterns, each with a 2-byte length prefix, then the sample data; only after each data block
    // is placed can its header be filled.
    std::vector<uint8_t> build() const {
        Bytes x;
        x.text(0, name);
        x.u8(28, 0x1A);
        x.u8(29, 16);
        x.u16(32, int(orders.size()));
        x.u16(34, int(samples.size()));
        x.u16(36, int(patterns.size()));
        x.u16(40, version);
        x.u16(42, sampleFormat);
        x.text(44, "SCRM");
        x.u8(49, speed);
        x.u8(50, tempo);
        for (size_t c = 0; c < 32; ++c) x.u8(64 + c, channelSettings[c]);
        for (size_t k = 0; k < orders.size(); ++k) x.u8(96 + k, orders[k]);
        // With orders {0, 255} and three samples: the sample table starts at 98, the pattern table
        // at 104, and one pattern pointer grows the image to 106.
        const size_t sampleTable = 96 + orders.size();
        const size_t patternTable = sampleTable + 2 * samples.size();
        x.grow(patternTable + 2 * patterns.size());
        std::vector<size_t> headers;
        for (size_t s = 0; s < samples.size(); ++s) {
            // Each reserved 80-byte header is aligned to 16: after 106 bytes the first lands at
            // 112, stored as paragraph 7.
            headers.push_back(x.append(std::vector<uint8_t>(80), 16));
            x.u16(sampleTable + 2 * s, int(headers.back() / 16));
        }
        for (size_t p = 0; p < patterns.size(); ++p) {
            std::vector<uint8_t> packed(2);
            packed.insert(packed.end(), patterns[p].begin(), patterns[p].end());
            // The prefix counts itself: 64 row bytes give a length of 66, stored as 42 00.
            packed[0] = uint8_t(packed.size()), packed[1] = uint8_t(packed.size() >> 8);
            x.u16(patternTable + 2 * p, int(x.append(packed, 16) / 16));
        }
        for (size_t s = 0; s < samples.size(); ++s) {
            const S3mSample& m = samples[s];
            const size_t h = headers[s];
            x.u8(h, m.type);
            x.text(h + 1, m.fileName);
            // The paragraph number is split across the header: data at 0x123450 is paragraph
            // 0x12345, giving 0x01 at +13 and 0x2345 at +14.
            const size_t data = x.append(m.data, 16) / 16;
            x.u8(h + 13, int(data >> 16));
            x.u16(h + 14, int(data & 0xFFFF));
            x.u32(h + 16, m.length);
            x.u32(h + 20, m.loopBegin);
            x.u32(h + 24, m.loopEnd);
            x.u8(h + 28, m.volume);
            x.u8(h + 30, m.pack);
            x.u8(h + 31, m.flags);
            x.u32(h + 32, m.rate);
            x.text(h + 48, m.name);
            x.text(h + 76, "SCRS");
        }
        return x.b;
    }
};

// ---- IT ----

struct ItSample {
    std::string name, fileName;
    std::vector<uint8_t> data;  // as stored
    uint32_t length = 0, loopBegin = 0, loopEnd = 0, sustainBegin = 0, sustainEnd = 0, rate = 8363;
    int flags = 1, volume = 64, convert = 1;
};

// keyboard holds 120 (note, sample) byte pairs, copied into the header as they are.
struct ItInstrument {
    std::string name;
    std::array<uint8_t, 240> keyboard{};  // (note, sample) pairs
    int envelopeOld = 0, envelopeNew = 0;
};

// patternRows runs parallel to patterns and is indexed by pattern number, so it needs at least as
// many entries.
struct ItBuilder {
    std::string name = "it song";
    int createdWith = 0x0214, compatible = 0x0214, flags = 0, speed = 6, tempo = 125;
    std::array<uint8_t, 64> panning{};
    std::vector<uint8_t> orders{0, 255};
    std::vector<ItInstrument> instruments;
    std::vector<ItSample> samples;
    std::vector<int> patternRows{64};
    std::vector<std::vector<uint8_t>> patterns{std::vector<uint8_t>(64, 0)};  // packed rows

    // Writes the 192-byte header and order table, then three tables of absolute 32-bit offsets for
    // instruments, samples and patterns. Instruments, sample headers, patterns and finally sample
    // data are appended unaligned in that order; sample headers are reserved first and filled
    // last, once their data offsets are known.
    std::vector<uint8_t> build() const {
        Bytes x;
        x.text(0, "IMPM");
        x.text(4, name);
        x.u16(32, int(orders.size()));
        x.u16(34, int(instruments.size()));
        x.u16(36, int(samples.size()));
        x.u16(38, int(patterns.size()));
        x.u16(40, createdWith);
        x.u16(42, compatible);
        x.u16(44, flags);
        x.u8(50, speed);
        x.u8(51, tempo);
        for (size_t c = 0; c < 64; ++c) x.u8(64 + c, panning[c]);
        for (size_t k = 0; k < orders.size(); ++k) x.u8(192 + k, orders[k]);
        // With orders {0, 255}, one instrument and two samples: the instrument table is at 194,
        // the sample table at 198, the pattern table at 206, and one pattern grows the image to
        // 210.
        const size_t instrumentTable = 192 + orders.size();
        const size_t sampleTable = instrumentTable + 4 * instruments.size();
        const size_t patternTable = sampleTable + 4 * samples.size();
        x.grow(patternTable + 4 * patterns.size());
        for (size_t i = 0; i < instruments.size(); ++i) {
            const ItInstrument& ins = instruments[i];
            // A zeroed 554-byte instrument block; the writes below fill the tag, the byte at +17,
            // the name at +32, the keyboard at +64..+303 and the byte at +304.
            const size_t at = x.append(std::vector<uint8_t>(554));
            x.u32(instrumentTable + 4 * i, uint32_t(at));
            x.text(at, "IMPI");
            x.u8(at + 17, ins.envelopeOld);
            x.text(at + 32, ins.name);
            for (size_t k = 0; k < 240; ++k) x.u8(at + 64 + k, ins.keyboard[k]);
            x.u8(at + 304, ins.envelopeNew);
        }
        std::vector<size_t> headers;
        for (size_t s = 0; s < samples.size(); ++s) {
            headers.push_back(x.append(std::vector<uint8_t>(80)));
            x.u32(sampleTable + 4 * s, uint32_t(headers.back()));
        }
        for (size_t p = 0; p < patterns.size(); ++p) {
            std::vector<uint8_t> packed(8);
            packed.insert(packed.end(), patterns[p].begin(), patterns[p].end());
            const size_t at = x.append(packed);
            // The stored length counts only the row bytes, not the 8-byte header, unlike the S3M
            // prefix, which includes itself.
            x.u16(at, int(patterns[p].size()));
            x.u16(at + 2, patternRows[p]);
            x.u32(patternTable + 4 * p, uint32_t(at));
        }
        for (size_t s = 0; s < samples.size(); ++s) {
            const ItSample& m = samples[s];
            const size_t h = headers[s];
            x.text(h, "IMPS");
            x.text(h + 4, m.fileName);
            x.u8(h + 18, m.flags);
            x.u8(h + 19, m.volume);
            x.text(h + 20, m.name);
            x.u8(h + 46, m.convert);
            x.u32(h + 48, m.length);
            x.u32(h + 52, m.loopBegin);
            x.u32(h + 56, m.loopEnd);
            x.u32(h + 60, m.rate);
            x.u32(h + 64, m.sustainBegin);
            x.u32(h + 68, m.sustainEnd);
            // The data offset is the image size at that moment, since append with align 1 adds no
            // padding.
            x.u32(h + 72, uint32_t(x.append(m.data)));
        }
        return x.b;
    }
};

}  // namespace vk77::test
