// The Amiga's audio chip as the replayer drives it: four DMA voices reading
// signed bytes from chip memory at period-set rates, every level change
// rendered as a band-limited step.
#pragma once

#include <array>
#include <cstdint>

#include "chip/BlepOut.h"
#include "chip/ChipRam.h"

namespace vk77 {

constexpr int64_t kPalClock = 3546895;   // Hz
constexpr int64_t kNtscClock = 3579545;  // Hz
constexpr int kVoices = 4;

struct PaulaVoice {
    // Registers, as the replayer writes them.
    int32_t start = 0;     // AUDxLC: chip address of each pass
    uint16_t length = 1;   // AUDxLEN: words per pass; 0 counts as 65,536
    int32_t period = 428;  // AUDxPER: clock cycles per byte, 113..65,536 (65,536 for a written 0)
    uint16_t volume = 0;   // AUDxVOL: 0..64

    // DMA state.
    bool dmaActive = false;
    bool restartPending = false;  // the first word of a pass is read without counting
    uint32_t address = 0;         // next chip address to read
    uint16_t wordsLeft = 0;       // words left in the pass, counting the one last read
    int16_t current = 0;          // sample being output, byte x 64 (+ low byte in 14-bit mode)
    int16_t next = 0;             // the one after it
    int32_t buffered = 0;         // how many of current/next are still to be output
    int64_t accum = 0;            // grows by the clock per output sample (1/clock output samples)
    int64_t periodUnits = 0;      // one byte's duration in the units of `accum`: period x sample rate
    double level = 0.0;           // present output level, volume x 2^-19 x current
    bool idling = false;          // looping the one-word idle pass the replayer leaves after a one-shot
    uint32_t idleCount = 0;       // times the voice has entered the idle pass
};

struct Paula {
    std::array<PaulaVoice, kVoices> voices{};
    // Each voice's pending steps; the running level is the voice's dc. Kept
    // apart from the voices' DMA state, which a reset or a restored snapshot
    // replaces while the output carries on.
    std::array<BlepOut, kVoices> bleps{};
    ChipRam* chip = nullptr;
    bool bits14 = false;  // add the low plane: 14-bit output
    int32_t sampleRate = 48000;
    int64_t clock = kPalClock;  // Hz

    void prepare(int32_t rate, int64_t paulaClock);
    // Song reset: registers to their idle values and DMA off. The output level is
    // kept where it is, so a reset never jumps.
    void reset();

    // Starts DMA on the voices whose bits (1, 2, 4, 8) are set in `mask`.
    void dmaOn(uint32_t mask);
    // Stops DMA on the voices whose bits are set; their output holds its level.
    void dmaOff(uint32_t mask);
    // Writes `count` samples of one voice's output (mono, -1..1). Returns the
    // output index at which the voice entered its idle pass, or -1 if it did not.
    int32_t render(int voice, float* out, int count);
    // Bridges every voice's output with one band-limited step to the level its
    // DMA now holds, or to silence without DMA.
    void land();

    // Chasing: consume bytes without band-limited steps, setting `level` directly.
    void fetch(int voice);
    void advanceMany(int voice, int64_t bytes);
    // Moves a voice on by the bytes that `samples` output samples span, keeping
    // the remainder in `accum`, as render would but silently.
    void advanceSamples(int voice, int64_t samples);

private:
    void readWord(PaulaVoice& v, int32_t& idleAt, int32_t outputIndex);
    void loadWord(PaulaVoice& v, uint32_t address) const;
    bool enterPass(PaulaVoice& v);
    double levelOf(const PaulaVoice& v, int16_t sample) const;
};

}  // namespace vk77
