/*
 * Turns mono float audio into a wavetable. waveCount decides how many waves there are, and
 * windowStart places each wave's window in the audio. Each window is then resampled to the wave's
 * byte length: stretch handles a window shorter than the wave, average a longer one. Every wave
 * has its own mean removed. One gain, shared by the whole table, then scales the loudest value to
 * 127 before the doubles are rounded into signed bytes.
 */
#include "synth/WaveImport.h"

#include <algorithm>
#include <cmath>

namespace vk77 {

namespace {

constexpr size_t kWindow = 2048;
constexpr size_t kOneWave = 4096;      // frames that still make a single wave
constexpr size_t kManyWaves = 524288;  // frames from which the table is full
constexpr int kMostWaves = 255;        // 255 x 512 bytes fit a slot; 256 would not
// From this length on, the 255 windows are spread over the whole audio. Below it they lie end to
// end from frame 0: 255 of them end at 522,240 frames, which is inside any audio of 524,288 frames
// or more.
constexpr size_t kSpreadFrom = kManyWaves + kWindow;

// For example, 10,000 frames give 10,000 / 2,048 = 4 waves and leave the last 1,808 frames unread;
// 4,097 frames give 2.
int waveCount(size_t frames) {
    if (frames <= kOneWave) return 1;
    if (frames < kManyWaves) return int(frames / kWindow);
    return kMostWaves;
}

size_t windowStart(size_t frames, int wave) {
    // The first window starts at frame 0 and wave 254 ends exactly at the audio's end. For
    // 1,000,000 frames, wave 254 starts at 254 x 997,952 / 254 = 997,952.
    if (frames >= kSpreadFrom) return size_t(wave) * (frames - kWindow) / size_t(kMostWaves - 1);
    return size_t(wave) * kWindow;
}

// Decoders can hand over damaged values; they count as silence.
double valueAt(const float* window, size_t k) {
    return std::isfinite(window[k]) ? double(window[k]) : 0.0;
}

// A window shorter than the wave is stretched, wrapping at its end, so the cycle closes.
void stretch(const float* window, size_t count, int length, double* out) {
    for (int j = 0; j < length; ++j) {
        // Byte j of the wave maps to x = j x count / length frames into the window. For count 3
        // and length 1,024, j = 500 lands at 1.46, between frames 1 and 2; the last bytes
        // interpolate from frame 2 back toward frame 0.
        const double x = double(j) * double(count) / length;
        const size_t at = size_t(x);
        const double a = valueAt(window, at), b = valueAt(window, (at + 1) % count);
        out[j] = a + (x - double(at)) * (b - a);
    }
}

void average(const float* window, size_t count, int length, double* out) {
    for (int j = 0; j < length; ++j) {
        const size_t from = size_t(j) * count / size_t(length);
        // Byte j averages frames [j x count / length, (j + 1) x count / length), so 2,048 frames
        // into 1,024 bytes gives the mean of two frames each. The max keeps every range at least
        // one frame wide, so the divisor below is never zero.
        const size_t to = std::max(from + 1, size_t(j + 1) * count / size_t(length));
        double sum = 0.0;
        for (size_t k = from; k < to; ++k) sum += valueAt(window, k);
        out[j] = sum / double(to - from);
    }
}

}  // namespace

WaveTable wavetableFromAudio(const float* samples, size_t frames) {
    WaveTable t;
    t.waves = waveCount(frames);
    // Above 128 waves each wave is halved to 512 bytes, so the table never exceeds 128 x 1,024 =
    // 131,072 bytes; 255 waves take 130,560.
    t.waveBytes = t.waves <= 128 ? 1024 : 512;
    std::vector<double> values(size_t(t.waves) * size_t(t.waveBytes));
    for (int w = 0; w < t.waves; ++w) {
        // A single wave takes the whole audio as its window; with more than one wave, each reads
        // exactly kWindow frames.
        const size_t count = t.waves == 1 ? frames : kWindow;
        const float* window = samples + windowStart(frames, w);
        double* wave = values.data() + size_t(w) * size_t(t.waveBytes);
        if (count < size_t(t.waveBytes))
            stretch(window, count, t.waveBytes, wave);
        else
            average(window, count, t.waveBytes, wave);
        // Each wave is centred on zero on its own, before the shared gain is found from the
        // table's peak.
        double mean = 0.0;
        for (int j = 0; j < t.waveBytes; ++j) mean += wave[j];
        mean /= t.waveBytes;
        for (int j = 0; j < t.waveBytes; ++j) wave[j] -= mean;
    }
    double peak = 0.0;
    for (double v : values) peak = std::max(peak, std::abs(v));
    // One gain for the whole table keeps the waves' relative loudness. Silent or entirely
    // non-finite audio gives a gain of zero and an all-zero table instead of a division by zero.
    const double gain = peak < 1e-9 ? 0.0 : 127.0 / peak;
    t.bytes.reserve(values.size());
    // With the gain taken from the peak, rounding reaches at most ±127; the clamp bounds the cast
    // to int8_t.
    for (double v : values) t.bytes.push_back(int8_t(std::clamp(std::round(v * gain), -128.0, 127.0)));
    return t;
}

}  // namespace vk77
