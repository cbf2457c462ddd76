// Paula's four DMA voices, sample by sample.
//
// Time is integer: a voice's `accum` grows by the Paula clock every output
// sample, and a sample byte lasts `periodUnits` = period x sample rate of those
// units, so the chip clock and the host rate never drift apart however long a
// song plays. Each byte read that changes the voice's level is entered into its
// BlepOut as a band-limited step placed at the fraction of an output sample
// where the byte began; a voice whose level holds costs one read of its pending window per
// output sample.
//
// DMA reads a word (two bytes) at a time. A pass counts `length` words down
// from `start`; at its end the registers are read again, which is how a
// sample's first pass hands over to its loop and how a one-shot settles into
// the replayer's one-word idle pass. Entering that idle pass is reported to
// the caller of render, which ends the track's MIDI note on that very sample.
//
// Chasing a song position moves voices silently: fetch and advanceMany skip
// bytes with the same pass and loop arithmetic and set the level directly.
#include "chip/Paula.h"

#include <algorithm>

namespace vk77 {

namespace {

constexpr double kLevelScale = 1.0 / 524288.0;  // 2^-19: volume 64 x byte 127 x 64 comes to just under 1

// A zero period would never let a byte end; the replayer never writes one, but
// nothing on the audio thread may spin on it.
int64_t periodUnitsOf(const PaulaVoice& v, int32_t sampleRate) {
    return int64_t(std::max(v.period, 1)) * sampleRate;
}

int64_t wordsOf(uint16_t registerValue) {
    return registerValue == 0 ? 65536 : registerValue;
}

}  // namespace

void Paula::prepare(int32_t rate, int64_t paulaClock) {
    sampleRate = rate;
    clock = paulaClock;
}

void Paula::reset() {
    for (int i = 0; i < kVoices; ++i) {
        PaulaVoice& v = voices[i];
        v = PaulaVoice{};
        v.level = bleps[i].dc;
        v.periodUnits = periodUnitsOf(v, sampleRate);
    }
}

void Paula::dmaOn(uint32_t mask) {
    for (int i = 0; i < kVoices; ++i) {
        if ((mask & (1u << i)) == 0) continue;
        PaulaVoice& v = voices[i];
        v.address = uint32_t(v.start);
        v.wordsLeft = v.length;
        v.buffered = 0;
        v.periodUnits = periodUnitsOf(v, sampleRate);
        v.accum = v.periodUnits - clock;  // the first byte falls on the next output sample
        v.dmaActive = true;
        v.restartPending = true;
        v.idling = false;
    }
}

void Paula::dmaOff(uint32_t mask) {
    for (int i = 0; i < kVoices; ++i) {
        if (mask & (1u << i)) voices[i].dmaActive = false;
    }
}

void Paula::land() {
    for (int i = 0; i < kVoices; ++i) {
        PaulaVoice& v = voices[i];
        const double target = v.dmaActive ? v.level : 0.0;
        if (target != bleps[i].dc) bleps[i].step(target - bleps[i].dc, 0.0);
        v.level = target;
    }
}

inline double Paula::levelOf(const PaulaVoice& v, int16_t sample) const {
    return v.volume * kLevelScale * sample;
}

inline void Paula::loadWord(PaulaVoice& v, uint32_t address) const {
    const uint32_t a0 = address & chip->mask;
    const uint32_t a1 = (address + 1) & chip->mask;
    v.current = int16_t(chip->chip[a0] * 64 + (bits14 ? chip->chipLo[a0] : 0));
    v.next = int16_t(chip->chip[a1] * 64 + (bits14 ? chip->chipLo[a1] : 0));
}

// True when the voice has just entered the idle pass.
bool Paula::enterPass(PaulaVoice& v) {
    if (v.length != 1) {
        v.idling = false;
        return false;
    }
    if (v.idling) return false;
    v.idling = true;
    ++v.idleCount;
    return true;
}

// Where the word ends a pass and the next one is the idle pass, `idleAt`
// takes `outputIndex` unless it has one already.
inline void Paula::readWord(PaulaVoice& v, int32_t& idleAt, int32_t outputIndex) {
    if (!v.restartPending && --v.wordsLeft == 0) {
        v.wordsLeft = v.length;
        v.address = uint32_t(v.start);
        if (enterPass(v) && idleAt < 0) idleAt = outputIndex;
    }
    v.restartPending = false;
    loadWord(v, v.address);
    v.address += 2;
    v.buffered = 2;
}

int32_t Paula::render(int voice, float* out, int count) {
    PaulaVoice& v = voices[voice];
    BlepOut& blep = bleps[voice];
    if (!v.dmaActive) {
        for (int i = 0; i < count; ++i) out[i] = float(blep.next());
        return -1;
    }
    const int64_t clk = clock;
    const double perClock = 1.0 / double(clk);
    int64_t accum = v.accum;
    int32_t idleAt = -1;
    for (int i = 0; i < count; ++i) {
        accum += clk;
        while (accum >= v.periodUnits) {
            accum -= v.periodUnits;
            if (v.buffered == 0) readWord(v, idleAt, i);
            const double target = levelOf(v, v.current);
            if (target != v.level) {
                blep.step(target - v.level, double(accum) * perClock);
                v.level = target;
            }
            v.current = v.next;
            --v.buffered;
            v.periodUnits = periodUnitsOf(v, sampleRate);  // a new period starts with the next byte
        }
        out[i] = float(blep.next());
    }
    v.accum = accum;
    return idleAt;
}

void Paula::fetch(int voice) {
    PaulaVoice& v = voices[voice];
    int32_t idleAt = -1;  // a chase has no output to place it in
    if (v.buffered == 0) readWord(v, idleAt, 0);
    v.level = levelOf(v, v.current);
    v.current = v.next;
    --v.buffered;
    v.periodUnits = periodUnitsOf(v, sampleRate);
}

void Paula::advanceMany(int voice, int64_t bytes) {
    PaulaVoice& v = voices[voice];
    while (bytes > 0 && v.buffered > 0) {
        fetch(voice);
        --bytes;
    }
    if (bytes <= 0) return;

    // The remaining bytes are whole words read in order; only the last word read matters.
    int64_t words = (bytes + 1) / 2;
    uint32_t last = v.address;
    if (v.restartPending) {
        v.restartPending = false;
        v.address += 2;
        --words;
    }
    if (words > 0) {
        const int64_t left = wordsOf(v.wordsLeft);
        if (words < left) {
            last = v.address + uint32_t(2 * (words - 1));
            v.wordsLeft = uint16_t(left - words);
        } else {
            const int64_t length = wordsOf(v.length);
            const int64_t into = (words - left) % length;  // words into the pass now playing
            last = uint32_t(v.start) + uint32_t(2 * into);
            v.wordsLeft = uint16_t(length - into);
            enterPass(v);
        }
        v.address = last + 2;
    }
    loadWord(v, last);
    v.level = levelOf(v, (bytes & 1) ? v.current : v.next);
    v.current = v.next;
    v.buffered = (bytes & 1) ? 1 : 0;
    v.periodUnits = periodUnitsOf(v, sampleRate);
}

void Paula::advanceSamples(int voice, int64_t samples) {
    PaulaVoice& v = voices[voice];
    if (!v.dmaActive) return;
    v.accum += samples * clock;
    if (v.accum < v.periodUnits) return;
    v.accum -= v.periodUnits;  // the first byte still runs at the old period
    fetch(voice);
    const int64_t bytes = v.accum / v.periodUnits;
    v.accum -= bytes * v.periodUnits;
    advanceMany(voice, bytes);
}

}  // namespace vk77
