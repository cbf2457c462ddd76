/*
 * Builds the synth's waveform table and its period, vibrato and wave-length tables.
 * buildUnfiltered writes six triangles, six sawtooths, 32 squares and a noise block into the
 * unfiltered set. Waves::build then runs each wave of that set through the state-variable filter
 * at 31 coefficients, storing low-pass output in sets 1..31 and high-pass output in sets 33..63.
 * waves() builds the table once, on first call.
 */
#include "synth/AhxWaves.h"

#include <bit>
#include <cstddef>

#include "song/PeriodTables.h"
#include "synth/AhxFilter.h"

namespace vk77::ahx {

namespace {

constexpr std::array<uint16_t, 61> makePeriodTab() {
    std::array<uint16_t, 61> t{0,    3424, 3232, 3048, 2880, 2712, 2560, 2416, 2280, 2152, 2032, 1920, 1812,
                               1712, 1616, 1524, 1440, 1356, 1280, 1208, 1140, 1076, 1016, 960,  906};
    // Entries 25..60 are copied from kNotePeriods, so both tables give the same period for the
    // same note.
    for (int i = 0; i < kNoteCount; ++i) t[size_t(25 + i)] = kNotePeriods[size_t(i)];
    return t;
}

constexpr std::array<int16_t, 64> makeVibTab() {
    constexpr int16_t half[32] = {0,   24,  49,  74,  97,  120, 141, 161, 180, 197, 212,
                                  224, 235, 244, 250, 253, 255, 253, 250, 244, 235, 224,
                                  212, 197, 180, 161, 141, 120, 97,  74,  49,  24};
    std::array<int16_t, 64> t{};
    for (int i = 0; i < 32; ++i) {
        t[size_t(i)] = half[i];
        // The second half is the first half negated, so t[16] = 255 and t[48] = -255.
        t[size_t(i + 32)] = int16_t(-half[i]);
    }
    return t;
}

constexpr std::array<uint16_t, 45> makeLentab() {
    std::array<uint16_t, 45> t{};
    // Index n and n + 6 both get (4 << n) - 1. Summing the lengths gives the set's offsets: the
    // triangles take 252 bytes, the sawtooths end at 504, the 32 squares of 128 bytes end at 4600,
    // and 1920 noise bytes end at 6520.
    for (int n = 0; n < 6; ++n) t[size_t(n)] = t[size_t(n + 6)] = uint16_t((4 << n) - 1);
    for (int w = 0; w < kSquareWidths; ++w) t[size_t(12 + w)] = 127;
    t[44] = kNoiseBytes - 1;
    return t;
}

int8_t* triangle(int8_t* out, int length) {
    // The four quarters write q + 1 + 3 × (q - 1) + 2 = 4q bytes. For length 4, q = 1 and step =
    // 128, which gives 0, 127, 0, -128.
    const int q = length / 4;
    const int step = 128 / q;
    for (int i = 0; i < q; ++i) *out++ = int8_t(i * step);
    *out++ = 127;
    for (int i = 1; i < q; ++i) *out++ = int8_t((q - i) * step);
    *out++ = 0;
    for (int i = 1; i < q; ++i) *out++ = int8_t(-i * step);
    *out++ = -128;
    for (int i = 1; i < q; ++i) *out++ = int8_t(-(q - i) * step);
    return out;
}

int8_t* sawtooth(int8_t* out, int length) {
    // For length 4 the step is 85, giving -128, -43, 42, 127. For length 128 the step is 2, ending
    // at 126.
    const int step = 255 / (length - 1);
    for (int k = 0; k < length; ++k) *out++ = int8_t(-128 + k * step);
    return out;
}

int8_t* noise(int8_t* out) {
    uint32_t state = 0x41595321;
    for (int i = 0; i < kNoiseBytes; ++i) {
        // Bit 8 of the state picks between a full-scale byte, signed by bit 15, and the state's
        // low byte. The state is then scrambled by rotations and xors.
        if (state & 0x100)
            *out++ = (state & 0x8000) ? -128 : 127;
        else
            *out++ = int8_t(state & 0xFF);
        state = std::rotr(state, 5) ^ 0x9A;
        uint32_t b = std::rotl(state, 2);
        b ^= (state + b) & 0xFFFF;
        state = std::rotr(b, 3);
    }
    return out;
}

void buildUnfiltered(int8_t* set) {
    int8_t* out = set;
    for (int n = 0; n < 6; ++n) out = triangle(out, 4 << n);
    for (int n = 0; n < 6; ++n) out = sawtooth(out, 4 << n);
    // Widths start at 1.
    for (int w = 1; w <= kSquareWidths; ++w) out = squareWave(out, w);
    noise(out);
}

}  // namespace

const std::array<uint16_t, 61> period_tab = makePeriodTab();
const std::array<int16_t, 64> vib_tab = makeVibTab();
const std::array<uint16_t, 45> lentab = makeLentab();

void Waves::build() {
    // The unfiltered set occupies filter position 32, that is set index 31.
    int8_t* plain = bytes.data() + (kUnfilteredSet - 1) * kSetBytes;
    buildUnfiltered(plain);
    const auto& t = filterThing();
    for (int level = 0; level < kFilterLevels; ++level) {
        int8_t* low = bytes.data() + level * kSetBytes;
        int8_t* high = bytes.data() + (kUnfilteredSet + level) * kSetBytes;
        // Low-pass position level + 1 and high-pass position 33 + level give the same coefficient.
        // For example, level 0 gives 25/256 and level 30 gives 295/256.
        const int32_t a = filterCoefficient(level + 1);
        int offset = 0;
        for (int w = 0; w < kWaves; ++w) {
            const size_t at = size_t(level * kWaves + w);
            // Seed values are stored shifted right by 8, so multiplying by 256 restores 16.16
            // integrators. Low values follow all 31 × 45 band values.
            SvfState s{int32_t(t[at]) * 256, int32_t(t[at + kFilterLevels * kWaves]) * 256};
            const int length = lentab[size_t(w)] + 1;
            // Each wave is filtered on its own from its seed, and the upper 16 bits of the low and
            // high outputs become the stored bytes.
            for (int i = offset; i < offset + length; ++i) {
                const int32_t h = waveFilterStep(s, plain[i], a);
                low[i] = int8_t(s.low >> 16);
                high[i] = int8_t(h >> 16);
            }
            offset += length;
        }
    }
}

int8_t* squareWave(int8_t* out, int width) {
    // Every width writes 128 bytes in all. Width 1 gives 126 bytes of -128 and 2 of 127.
    for (int i = 0; i < (64 - width) * 2; ++i) *out++ = -128;
    for (int i = 0; i < width * 2; ++i) *out++ = 127;
    return out;
}

const Waves& waves() {
    // Built in place: the table is too big for a thread's stack.
    static Waves table;
    // A function-local static is initialised once even under concurrent first calls, so build runs
    // exactly once.
    static const bool built = (table.build(), true);
    (void)built;
    return table;
}

}  // namespace vk77::ahx
