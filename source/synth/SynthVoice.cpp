/*
 * Runs one synth voice a frame at a time and writes the wave it should sound into a 640-byte
 * buffer. noteOn loads the envelope, vibrato, sweep, hard-cut and performance-list state from the
 * instrument. Each frame() then advances that state in a fixed order and ends with the period and
 * volume a Paula channel would be given. Anything that changes the wave's shape sets newWave, and
 * the caller answers it with writeBuffer. writeBuffer either copies from the precomputed AHX wave
 * sets or, for the extension's resonance and wavetables, computes a filtered cycle. noteOn leaves
 * the waveform, masterVolume and the noise and random states as they were.
 */
#include "synth/SynthVoice.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "synth/AhxFilter.h"
#include "synth/AhxWaves.h"

namespace vk77 {

namespace {

// Where the wave of 4 << n bytes starts among the six triangles (or sawtooths).
constexpr int Offsets[6] = {0, 4, 12, 28, 60, 124};

// The longest wave (4 << 5); table squares and computed cycles are built at this length and then
// thinned or averaged down.
constexpr int kMaxWaveBytes = 128;
// Cap on the wavetable sample bytes wavetableFrame reads, whatever length the caller passes.
constexpr int kMaxWavetableBytes = 131072;

// Repeats a wave whose length divides 640 over the whole buffer.
void repeatWave(const int8_t* wave, int length, int8_t* dst) {
    // Wave lengths 4 to 128 all divide 640, so the copies end exactly at the buffer's end; a
    // 128-byte wave is copied 5 times.
    for (int at = 0; at < kSynthBufferBytes; at += length) std::memcpy(dst + at, wave, size_t(length));
}

// A sweep's move: it bounces off a limit it has reached while heading out.
void sweepStep(SynthVoice::Sweep& s) {
    // Only the first move after a toggle looks at where the position lies: at or below the lower
    // limit it heads up, at or above the upper it heads down, and in between it keeps the
    // direction toggleSweep set.
    if (s.firstRun) {
        s.firstRun = false;
        if (s.position <= s.lower)
            s.direction = 1;
        else if (s.position >= s.upper)
            s.direction = -1;
    }
    // Reverses only at a limit while heading outward, so a position outside the range and heading
    // inward walks back in. With upper 63, position 63 and direction +1, the direction flips and
    // the position becomes 62.
    if ((s.position <= s.lower && s.direction < 0) || (s.position >= s.upper && s.direction > 0))
        s.direction = -s.direction;
    s.position += s.direction;
}

void toggleSweep(SynthVoice::Sweep& s, int direction) {
    // Turning a sweep off also clears firstRun; a counter of 0 makes the next sweep call move at
    // once, since its pre-decrement leaves -1.
    s.on = !s.on;
    s.firstRun = s.on;
    s.counter = 0;
    s.direction = direction;
}

// One byte through the resonant filter; returns the high-pass value.
inline int32_t resonantStep(ahx::SvfState& s, int8_t x, int32_t a, int32_t damping, int32_t gain) {
    // Fixed-point state-variable filter: high-pass from the scaled input less the damped band and
    // the low state, then band from the new high, then low from the new band, each passed through
    // ahx::svfLimit.
    const int32_t h = ahx::svfLimit(-damping * (s.band >> 8) + gain * x - s.low);
    s.band = ahx::svfLimit(s.band + a * (h >> 8));
    s.low = ahx::svfLimit(s.low + a * (s.band >> 8));
    return h;
}

// Bytes the resonant filter needs to settle: the longer its ringing, the more.
int settleBytes(int32_t a, int32_t damping) {
    // Inverse to coefficient times damping: damping 256 (no resonance) and a coefficient of 64
    // give 1048576 / 16384 = 64 bytes, while the lower damping of higher resonance gives more.
    return 1048576 / (damping * a);
}

int8_t clampByte(long v) {
    return int8_t(std::clamp<long>(v, -128, 127));
}

}  // namespace

int SynthVoice::filterQ(int resonance) {
    static constexpr uint8_t q[64] = {255, 244, 233, 223, 213, 203, 194, 185, 177, 169, 161, 154, 147,
                                      141, 134, 128, 122, 117, 112, 107, 102, 97,  93,  89,  85,  81,
                                      77,  74,  70,  67,  64,  61,  59,  56,  53,  51,  49,  46,  44,
                                      42,  40,  39,  37,  35,  34,  32,  31,  29,  28,  27,  26,  24,
                                      23,  22,  21,  20,  19,  18,  18,  17,  16,  15,  15,  14};
    // Resonance 0 or less gives 256, so the table's first entry is never used; values above 63
    // take the last entry, 14.
    return resonance <= 0 ? 256 : q[std::min(resonance, 63)];
}

void SynthVoice::noteOn(const SynthIns& ins, int note) {
    level = 0;
    // Per-frame change in level units of 1/256: a one-frame attack to 64 gives 64 * 256 = 16384.
    // envelope() never runs a zero-length phase, so the value for zero frames goes unused.
    auto delta = [](int from, int to, int frames) { return frames ? (to - from) * 256 / frames : to * 256; };
    attackFrames = ins.aFrames;
    attackDelta = delta(0, ins.aVolume, ins.aFrames);
    decayFrames = ins.dFrames;
    // Each slope assumes the previous phase ended on its target: decay starts from aVolume and
    // release from dVolume.
    decayDelta = delta(ins.aVolume, ins.dVolume, ins.dFrames);
    sustainFrames = ins.sFrames;
    releaseFrames = ins.rFrames;
    releaseDelta = delta(ins.dVolume, ins.rVolume, ins.rFrames);

    waveLengthIndex = std::min<int>(ins.waveLength, 5);
    insVolume = ins.volume;
    // Track volume returns to full for each note, while masterVolume carries over.
    trackVolume = 64;
    vibratoPos = 0;
    vibratoDelay = ins.vibratoDelay;
    vibratoDepth = ins.vibratoDepth;
    vibratoSpeed = ins.vibratoSpeed;
    vibratoOffset = 0;
    // A new note starts at its own pitch, whatever the last one slid to.
    slideOn = false;
    slideSpeed = slideOffset = 0;
    hardCutFrames = ins.hardCutFrames;
    hardCutRelease = ins.hardCutRelease;
    cutArmed = false;

    // Square limits are kept in units of the current wave length. With waveLength 3 the shift is
    // 2, so limits 32 and 63 become 8 and 15, and chooseWave shifts back by the same amount. min
    // and max let the instrument give the limits either way round.
    const int shift = 5 - waveLengthIndex;
    square.on = false;
    square.lower = std::min(ins.squareLower >> shift, ins.squareUpper >> shift);
    square.upper = std::max(ins.squareLower >> shift, ins.squareUpper >> shift);
    filter.on = false;
    filter.lower = std::min(ins.filterLower & 0x7F, ins.filterUpper & 0x7F);
    filter.upper = std::max(ins.filterLower & 0x7F, ins.filterUpper & 0x7F);
    // The midpoint that extension() treats as the border between its low-pass and high-pass
    // ranges.
    filter.position = 32;
    filterSpeed = ins.filterSpeed;

    plPos = 0;
    // A wait of 0 makes the first frame run step 0 at once.
    plWait = 0;
    plSpeed = ins.plSpeed;
    listNote = 0;
    listFixed = false;
    playedNote = note;
    playing = true;
    reso = ins.reso;

    extActive = synthHasExtension(ins);
    if (extActive) {
        // Velocity is fixed at the top, so the velFilter term in extension() is 0.
        velocity = 127;
        lfoPhase = 0;
        randomValue = nextRandom();
        effFilter = 32;
        waveFrames = ins.waveFrames;
        // Start frame in 8.8 fixed point, capped at the last frame: with 4 frames and a start of 9
        // this is 3 * 256 = 768.
        wavePos = std::min(waveFrames - 1, int(ins.waveStart)) * 256;
        effWavePos = wavePos;
        scanDirection = 1;
    } else {
        // Without the extension the computed path is never taken, and a wavetable waveform left by
        // an earlier instrument falls back to triangle.
        extendedPath = false;
        if (waveform == Wavetable) waveform = Triangle;
    }
    // The buffer still holds the last note's wave, maybe of another instrument.
    newWave = true;
}

void SynthVoice::frame(const SynthIns& ins, bool nextRowHasSlot, int framesPerRow) {
    // Order matters: this frame's envelope level and list commands feed the sweeps, the extension
    // and the wave choice, and period and volume are worked out last from all of them.
    if (!playing) return;
    hardCut(ins, nextRowHasSlot, framesPerRow);
    envelope(ins);
    insVolume = std::clamp(insVolume, 0, 64);
    vibrato();
    performanceList(ins);
    // Positive slide speed lowers the period each frame and so raises the pitch.
    if (slideOn) slideOffset -= slideSpeed;
    // The square sweep only advances while the waveform is square, keeping its position across
    // other waveforms.
    if (square.on && waveform == Square) sweepSquare(ins);
    if (filter.on) sweepFilter();
    // Without the extension the filter's sweep position is used as it stands.
    if (extActive)
        extension(ins);
    else
        effFilter = filter.position;
    chooseWave(ins);
    updatePeriod();
    updateVolume(ins);
}

void SynthVoice::hardCut(const SynthIns& ins, bool nextRowHasSlot, int framesPerRow) {
    // Arms on the first frame whose next row holds a slot; a later such frame while armed zeroes
    // hardCutFrames, so this note cannot arm again.
    if (nextRowHasSlot && hardCutFrames != 0) {
        if (cutArmed) {
            hardCutFrames = 0;  // one cut per note
        } else {
            cutArmed = true;
            // With 6 frames a row and 2 cut frames, the countdown is 4 and the release is 2: armed
            // on a row's first frame, the cut fires on its fifth, and the release ends on its
            // sixth.
            cutCountdown = std::max(framesPerRow - hardCutFrames, 0);
            cutReleaseFrames = std::min(framesPerRow, hardCutFrames);
        }
    }
    if (!cutArmed) return;
    if (cutCountdown > 0) {
        --cutCountdown;
        return;
    }
    cutArmed = false;
    // Without release the cut silences the voice at once through the instrument volume.
    if (!hardCutRelease) {
        insVolume = 0;
        return;
    }
    // With release the remaining phases are dropped, and the release is re-aimed from the current
    // level to rVolume over the cut frames.
    attackFrames = decayFrames = sustainFrames = 0;
    releaseFrames = cutReleaseFrames;
    if (cutReleaseFrames != 0) releaseDelta = (ins.rVolume * 256 - level) / cutReleaseFrames;
}

void SynthVoice::envelope(const SynthIns& ins) {
    // Snapping to the target on the last frame stops rounding drift: a 30-frame release from 48 at
    // -409 a frame would end at 18, but ends at 0.
    auto phase = [this](int& frames, int32_t delta, int target) {
        level += delta;
        if (--frames == 0) level = target * 256;
    };
    // One phase advances per frame; sustain only counts down while holding the level, and after
    // release the level stays where it ended.
    if (attackFrames > 0)
        phase(attackFrames, attackDelta, ins.aVolume);
    else if (decayFrames > 0)
        phase(decayFrames, decayDelta, ins.dVolume);
    else if (sustainFrames > 0)
        --sustainFrames;
    else if (releaseFrames > 0)
        phase(releaseFrames, releaseDelta, ins.rVolume);
}

void SynthVoice::vibrato() {
    // Depth 0 leaves vibratoOffset at the 0 that noteOn set, and the delay counts down before any
    // movement.
    if (vibratoDepth == 0) return;
    if (vibratoDelay > 0) {
        --vibratoDelay;
        return;
    }
    vibratoOffset = vibratoDepth * ahx::vib_tab[size_t(vibratoPos)] >> 7;
    vibratoPos = (vibratoPos + vibratoSpeed) & 63;
}

void SynthVoice::performanceList(const SynthIns& ins) {
    // The wait is a signed byte: a speed of 128 or more runs a step every frame.
    const int before = int8_t(plWait);
    plWait = int8_t(before - 1);
    // At speed 2, a step sets the wait to 2, the next frame counts it to 1 and returns, and the
    // frame after that runs the next step; speeds 0 and 1 run a step every frame.
    if (before > 1) return;
    // A step turns the slide off first; past the end that is all a due step does.
    slideOn = false;
    // The list stops at its end without looping.
    if (plPos >= ins.plistLength) return;
    const PlistStep& step = ins.plist[size_t(plPos)];
    // Advanced first, so that a jump names the next step played.
    ++plPos;
    // Waveform 5 (wavetable) is accepted only with the extension, and 0 keeps the current
    // waveform; a new waveform starts with no slide offset.
    if (step.waveform >= 1 && step.waveform <= (extActive ? 5 : 4)) {
        waveform = step.waveform - 1;
        newWave = true;
        slideSpeed = slideOffset = 0;
    }
    // fx1 runs before fx2, so where both set the same thing the second wins.
    plistCommand(step.fx1, step.param1);
    plistCommand(step.fx2, step.param2);
    // Note 0 keeps the previous list note.
    if (step.note != 0) {
        listNote = step.note;
        listFixed = step.fixed;
    }
    // Reloaded after the commands, so the speed set by an F command governs this wait.
    plWait = plSpeed;
}

void SynthVoice::plistCommand(int fx, int param) {
    switch (fx) {
        case 0x0:
            // 0 and values above 63 are ignored.
            if (param >= 1 && param <= 63) {
                filter.position = param;
                newWave = true;
            }
            break;
        case 0x1:
            // The slide lasts only until the next due step, which turns it off unless that step
            // repeats the command.
            slideSpeed = param;
            slideOn = true;
            break;
        case 0x2:
            slideSpeed = -param;
            slideOn = true;
            break;
        case 0x3:
            // A wave offset given through waveOffset takes precedence over the list's next 3
            // command, once.
            if (squareSkip)
                squareSkip = false;
            else
                square.position = param >> (5 - waveLengthIndex);
            break;
        case 0x4:
            // 0 toggles the square sweep heading up. Otherwise the low nibble toggles the square
            // sweep and the high nibble the filter sweep, each heading down when its nibble is F:
            // 0x1F toggles the square down and the filter up.
            if (param == 0) {
                toggleSweep(square, 1);
                break;
            }
            if ((param & 0x0F) != 0) toggleSweep(square, (param & 0x0F) == 0x0F ? -1 : 1);
            if ((param & 0xF0) != 0) toggleSweep(filter, (param & 0xF0) == 0xF0 ? -1 : 1);
            break;
        case 0x5:
            // Takes effect at the next due step, because plPos was already advanced; a target past
            // the list's end stops the list.
            plPos = param;
            break;
        case 0xC:
            // Three ranges, each giving 0..64 after its offset: instrument 0..64, track 80..144,
            // master 160..224; 100 sets track volume 20, and other values are ignored.
            if (param <= 64)
                insVolume = param;
            else if (param >= 80 && param <= 144)
                trackVolume = param - 80;
            else if (param >= 160 && param <= 224)
                masterVolume = param - 160;
            break;
        case 0xF:
            plSpeed = plWait = param;
            break;
        default:
            break;
    }
}

void SynthVoice::waveOffset(int param) {
    // Same scaling as command 3; squareSkip makes the list's next 3 command skip once.
    square.position = param >> (5 - waveLengthIndex);
    squareSkip = true;
}

void SynthVoice::sweepSquare(const SynthIns& ins) {
    // Speed n moves once every n frames; speeds 0 and 1 move every frame, since the pre-decrement
    // leaves the counter at or below 0.
    if (--square.counter > 0) return;
    sweepStep(square);
    newWave = true;
    square.counter = ins.squareSpeed;
}

void SynthVoice::sweepFilter() {
    if (--filter.counter > 0) return;
    // Speeds 0 to 3 make 5 to 2 moves every frame, speed 4 one move every frame, and speed 5 and
    // above one move every speed - 3 frames, so speed 7 moves every fourth frame.
    const int moves = filterSpeed < 4 ? 5 - filterSpeed : 1;
    for (int k = 0; k < moves; ++k) sweepStep(filter);
    // The limits can reach 127, so the position is held to 1..63 after the moves.
    filter.position = std::clamp(filter.position, 1, 63);
    newWave = true;
    filter.counter = filterSpeed >= 5 ? filterSpeed - 3 : 1;
}

int SynthVoice::nextRandom() {
    // Linear congruential step; bits 16 to 24, offset by 256, give a value from -256 to 255.
    randomState = randomState * 1103515245u + 12345u;
    return int((randomState >> 16) & 0x1FF) - 256;
}

int SynthVoice::lfoValue(int shape) const {
    const int r = lfoPhase;
    switch (shape) {
        case 0:
            // Phase runs 0..1023: a triangle reaching 256 at phase 256 and -256 at 768, a falling
            // saw from 256 to -255, a square of 256 and -256, the vibrato table interpolated over
            // 16 phase units per entry, or the held random value.
            return r < 256 ? r : r < 768 ? 512 - r : r - 1024;
        case 1: {
            const int from = ahx::vib_tab[size_t(r / 16)];
            const int to = ahx::vib_tab[size_t((r / 16 + 1) & 63)];
            return from + (to - from) * (r % 16) / 16;
        }
        case 2:
            return 256 - r / 2;
        case 3:
            return r < 512 ? 256 : -256;
        default:
            return randomValue;
    }
}

void SynthVoice::extension(const SynthIns& ins) {
    // Read before the phase moves; a random LFO draws a new value each time the phase wraps.
    const int v = lfoValue(ins.lfoShape);
    lfoPhase += ins.lfoRate;
    if (lfoPhase >= 1024) {
        lfoPhase -= 1024;
        if (ins.lfoShape == 4) randomValue = nextRandom();
    }
    const int wheelDepth = std::abs(int(ins.wheelAmount));
    // With wheel target 2 the wheel scales the LFO: at depth 63 and wheel 0 the factor is (-127 *
    // 63 + 8001) / 8001 = 0, and at wheel 127 it is 1 at any depth.
    lfoAmount = ins.wheelTarget == 2 ? v * ((wheel - 127) * wheelDepth + 8001) / 8001 : v;

    const int base = filter.position;
    // A full envelope level (64 * 256) adds envFilter, the velocity term subtracts up to
    // velFilter, and an LFO value of 256 adds lfoFilter.
    int position = base + ins.envFilter * level / 16384 - ins.velFilter * (127 - velocity) / 127 +
                   lfoAmount * ins.lfoFilter / 256;
    if (ins.wheelTarget == 1) position += ins.wheelAmount * wheel / 127;
    // The filter may not cross from low-pass to high-pass or back.
    const int lowest = base > 32 ? 32 : 1;
    const int highest = base < 32 ? 32 : 63;
    position = std::clamp(position, lowest, highest);
    if (position != effFilter) {
        effFilter = position;
        newWave = true;
    }
    if (waveform == Wavetable) scanWavetable(ins);
}

void SynthVoice::scanWavetable(const SynthIns& ins) {
    // Positions are 8.8 fixed point over frames: 4 frames give a span of 768, and an LFO value of
    // 256 with lfoWave 63 moves across the whole span.
    const int span = (waveFrames - 1) * 256;
    int position = wavePos;
    if (ins.lfoWave != 0 && waveFrames > 1) position += lfoAmount * (waveFrames - 1) * ins.lfoWave / 63;
    position = std::clamp(position, 0, span);
    if (position != effWavePos) {
        effWavePos = position;
        newWave = true;
    }
    if (ins.waveScan == 0 || waveFrames <= 1) return;
    // Scanning bounces off both ends: from 760, a move of 32 reaches 792, reflects to 1536 - 792 =
    // 744 and turns back. The loop handles moves longer than the span.
    wavePos += ins.waveScan * scanDirection * 16;
    while (wavePos < 0 || wavePos > span) {
        wavePos = wavePos < 0 ? -wavePos : 2 * span - wavePos;
        scanDirection = -scanDirection;
    }
}

void SynthVoice::chooseWave(const SynthIns& ins) {
    if (waveform == Square) {
        // The sweep position is scaled back to the 128-byte wave, moved by the LFO and capped at
        // 64. Widths below 1 become 0, and widths above 32 are mirrored, so 40 becomes 24.
        int width = square.position << (5 - waveLengthIndex);
        if (extActive) width += lfoAmount * ins.lfoSquare / 512;
        width = std::min(width, 64);
        if (width < 1) width = 0;
        if (width > 32) width = 64 - width;
        if (width != effSquare) {
            effSquare = width;
            newWave = true;
        }
    } else if (waveform == Noise) {
        // An even offset into the noise, at most 0x4FE, taken before the state moves on; noise
        // asks for a new wave every frame.
        noiseOffset = int(noiseState & 0x4FE);
        noiseState += 2239384;
        noiseState = ((std::rotr(noiseState, 8) + 782323) ^ 75) - 6735;
        newWave = true;
    }
    // The computed path serves wavetables and filtered waves with resonance; switching paths
    // forces a rewrite.
    const bool computed =
        extActive && ((effFilter != ahx::kUnfilteredSet && reso != 0) || waveform == Wavetable);
    if (computed != extendedPath) {
        extendedPath = computed;
        newWave = true;
    }
}

void SynthVoice::updatePeriod() {
    // A list note is relative to the played note unless fixed: played note 49 with list note 13
    // gives 61, clamped to 60.
    const int note = std::clamp(listNote + (listFixed ? 0 : playedNote - 1), 0, 60);
    outPeriod = std::clamp(ahx::period_tab[size_t(note)] + slideOffset + vibratoOffset, 113, 3424);
}

void SynthVoice::updateVolume(const SynthIns& ins) {
    // Each factor is out of 64: level 16384 (64 after >> 8), with instrument, track and master
    // volumes at 64, gives 64, and halving any one of them halves the result.
    int volume = (((level >> 8) * insVolume >> 6) * trackVolume >> 6) * masterVolume >> 6;
    // With wheel target 3 the wheel lowers the volume: at depth 63 and wheel 127 the factor is
    // (8001 - 8001) / 8001 = 0.
    if (extActive && ins.wheelTarget == 3)
        volume = volume * (8001 - wheel * std::abs(int(ins.wheelAmount))) / 8001;
    // Envelope levels are stored as they came (up to 255), and a release that
    // follows skipped phases starts from a level never reached: keep to Paula's range.
    outVolume = std::clamp(volume, 0, 64);
}

void SynthVoice::writeBuffer(int8_t* dst, const int8_t* sample, int32_t length) {
    // The path was chosen by chooseWave in this frame.
    newWave = false;
    if (extendedPath)
        writeComputedWave(dst, sample, length);
    else
        writeTableWave(dst);
}

void SynthVoice::writeTableWave(int8_t* dst) const {
    // The precomputed set for the current filter position holds each waveform already filtered.
    const int8_t* set = ahx::waves().set(effFilter);
    const int length = 4 << waveLengthIndex;
    switch (waveform) {
        case Noise:
            std::memcpy(dst, set + ahx::kNoise + noiseOffset, kSynthBufferBytes);
            return;
        case Square: {
            // Squares are stored one 128-byte wave per width, from width 1, and width 0 uses width
            // 1's wave. A shorter wave keeps every stride-th byte, so a 32-byte wave keeps every
            // fourth.
            const int8_t* wave = set + ahx::kSquares + (std::max(effSquare, 1) - 1) * kMaxWaveBytes;
            const int stride = kMaxWaveBytes / length;
            int8_t reduced[kMaxWaveBytes];
            for (int i = 0; i < length; ++i) reduced[i] = wave[i * stride];
            repeatWave(reduced, length, dst);
            return;
        }
        case Sawtooth:
            // Offsets gives where the wave of the current length starts: the 32-byte one begins at
            // 28, after the 4-, 8- and 16-byte ones.
            repeatWave(set + ahx::kSawtooths + Offsets[waveLengthIndex], length, dst);
            return;
        default:
            repeatWave(set + ahx::kTriangles + Offsets[waveLengthIndex], length, dst);
            return;
    }
}

void SynthVoice::writeComputedWave(int8_t* dst, const int8_t* sample, int32_t length) const {
    const int8_t* plain = ahx::waves().set(ahx::kUnfilteredSet);
    const int waveBytes = 4 << waveLengthIndex;
    int8_t source[kMaxWaveBytes];
    int8_t filtered[kMaxWaveBytes];
    switch (waveform) {
        case Noise:
            writeFilteredNoise(dst);
            return;
        case Square: {
            // Built at full length for the exact width, filtered, then thinned to the wave length.
            ahx::squareWave(source, effSquare);
            filterCycle(source, kMaxWaveBytes, effFilter, reso, filtered);
            const int stride = kMaxWaveBytes / waveBytes;
            for (int i = 0; i < waveBytes; ++i) source[i] = filtered[i * stride];
            repeatWave(source, waveBytes, dst);
            return;
        }
        case Wavetable: {
            // No sample, an empty one, or frames shorter than a byte give silence.
            if (sample == nullptr || length <= 0 || length / waveFrames == 0) {
                std::memset(dst, 0, kSynthBufferBytes);
                return;
            }
            wavetableFrame(sample, length, source);
            filterCycle(source, kMaxWaveBytes, effFilter, reso, filtered);
            // Averaged down rather than thinned: for a 32-byte wave each output byte is the mean
            // of 4 filtered bytes.
            const int group = kMaxWaveBytes / waveBytes;
            for (int i = 0; i < waveBytes; ++i) {
                int sum = 0;
                for (int k = 0; k < group; ++k) sum += filtered[i * group + k];
                source[i] = clampByte(std::lround(double(sum) / group));
            }
            repeatWave(source, waveBytes, dst);
            return;
        }
        case Sawtooth:
            filterCycle(plain + ahx::kSawtooths + Offsets[waveLengthIndex], waveBytes, effFilter, reso,
                        filtered);
            repeatWave(filtered, waveBytes, dst);
            return;
        default:
            filterCycle(plain + ahx::kTriangles + Offsets[waveLengthIndex], waveBytes, effFilter, reso,
                        filtered);
            repeatWave(filtered, waveBytes, dst);
            return;
    }
}

// The table's noise run through the resonant filter: the bytes before the
// offset (wrapping round the noise) settle it, the 640 from the offset are kept.
void SynthVoice::writeFilteredNoise(int8_t* dst) const {
    const int8_t* noise = ahx::waves().set(ahx::kUnfilteredSet) + ahx::kNoise;
    const int32_t a = ahx::filterCoefficient(effFilter);
    const int32_t damping = filterQ(reso);
    // Input gain falls with resonance: 65536 - 768 * 20 = 50176 at resonance 20.
    const int32_t gain = 65536 - 768 * reso;
    // At most 1279 run-in bytes, read from before the offset and wrapping round the noise table.
    const int runIn = std::min(1279, settleBytes(a, damping));
    ahx::SvfState s;
    for (int k = runIn; k > 0; --k) {
        const int at = (noiseOffset - k + ahx::kNoiseBytes) % ahx::kNoiseBytes;
        resonantStep(s, noise[at], a, damping, gain);
    }
    const bool low = effFilter < ahx::kUnfilteredSet;
    for (int i = 0; i < kSynthBufferBytes; ++i) {
        const int32_t h = resonantStep(s, noise[noiseOffset + i], a, damping, gain);
        // Low-pass output below the unfiltered set and high-pass above it; input enters scaled by
        // up to 65536, so >> 16 brings it back to bytes.
        dst[i] = int8_t((low ? s.low : h) >> 16);
    }
}

// The wavetable frame at the effective position (mixed toward the next by the
// fraction) as 128 values: stretched when shorter, averaged when longer.
void SynthVoice::wavetableFrame(const int8_t* sample, int32_t length, int8_t* wave) const {
    // With 1024 bytes and 4 frames each frame is 256 bytes, averaged in pairs down to 128. A
    // 64-byte frame is instead stretched by linear interpolation, with its last value blending
    // toward its first.
    const int32_t bytes = std::min(length, kMaxWavetableBytes);
    const int32_t frameBytes = bytes / waveFrames;
    auto resample = [&](int index, double* out) {
        const int8_t* f = sample + int64_t(index) * frameBytes;
        for (int i = 0; i < kMaxWaveBytes; ++i) {
            if (frameBytes < kMaxWaveBytes) {
                const double x = double(i) * frameBytes / kMaxWaveBytes;
                const int j = int(x);
                const double t = x - j;
                out[i] = f[j] * (1.0 - t) + f[(j + 1) % frameBytes] * t;
            } else {
                const int32_t from = int32_t(int64_t(i) * frameBytes / kMaxWaveBytes);
                const int32_t to = int32_t(int64_t(i + 1) * frameBytes / kMaxWaveBytes);
                int32_t sum = 0;
                for (int32_t k = from; k < to; ++k) sum += f[k];
                out[i] = double(sum) / (to - from);
            }
        }
    };
    // effWavePos 384 means frame 1 blended halfway (128 of 256) toward frame 2; the last frame is
    // never blended.
    const int index = effWavePos >> 8;
    const int fraction = effWavePos & 255;
    double values[kMaxWaveBytes];
    resample(index, values);
    if (fraction != 0 && index + 1 < waveFrames) {
        double next[kMaxWaveBytes];
        resample(index + 1, next);
        for (int i = 0; i < kMaxWaveBytes; ++i) values[i] += (next[i] - values[i]) * fraction / 256.0;
    }
    for (int i = 0; i < kMaxWaveBytes; ++i) wave[i] = clampByte(std::lround(values[i]));
}

void SynthVoice::filterCycle(const int8_t* src, int length, int position, int resonance, int8_t* dst) {
    // A position at the unfiltered set copies the cycle unchanged.
    if (position == ahx::kUnfilteredSet) {
        std::memcpy(dst, src, size_t(length));
        return;
    }
    const int32_t a = ahx::filterCoefficient(position);
    const int32_t damping = filterQ(resonance);
    const int32_t gain = 65536 - 768 * resonance;
    // Runs the cycle repeatedly so the filter starts from the state of a wave already playing: 300
    // settling bytes with a 32-byte cycle give 10 passes, capped at 4096, and the pass after them
    // is kept.
    const int passes = std::min(settleBytes(a, damping) / length + 1, 4096);
    ahx::SvfState s;
    for (int p = 0; p < passes; ++p)
        for (int i = 0; i < length; ++i) resonantStep(s, src[i], a, damping, gain);
    const bool low = position < ahx::kUnfilteredSet;
    for (int i = 0; i < length; ++i) {
        const int32_t h = resonantStep(s, src[i], a, damping, gain);
        dst[i] = int8_t((low ? s.low : h) >> 16);
    }
}

}  // namespace vk77
