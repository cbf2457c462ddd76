// Finding the hits of a drum loop or phrase in an 8-bit sample. Analysis
// (once per sample): a spectral-flux detection function on 40 logarithmic
// bands with its candidate peaks, and envelopes of the signal and of its
// first difference. Picking (per sensitivity): each candidate becomes a
// sample-accurate onset, scored by salience and kept above a threshold.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace vk77 {

struct OnsetAnalysis {
    bool valid = false;
    int32_t length = 0;              // sample length L in bytes
    double rate = 0.0;               // Hz at which the sample plays
    int32_t hop = 0;                 // frame hop H in samples (frame size / 8)
    int32_t halfFrame = 0;           // half the analysis frame, in samples
    std::vector<float> odf;          // detection function, frames 0..F
    std::vector<int32_t> peaks;      // candidate peak frames, ascending
    std::vector<double> energy;      // prefix sums of x^2 (x = byte / 128), L + 1 entries
    std::vector<double> diffEnergy;  // prefix sums of the squared first difference, L + 1 entries
    std::vector<double> env;         // smoothed Hilbert envelope of x, L entries
    std::vector<double> diffEnv;     // smoothed Hilbert envelope of the first difference, L entries
    std::vector<double> envSum;      // prefix sums of env, L + 1 entries
    std::vector<double> diffEnvSum;  // prefix sums of diffEnv, L + 1 entries
    double peakRms = 1e-9;           // largest RMS of x over 10 ms windows
};

struct Onset {
    int32_t position = 0;   // byte
    float strength = 0.0f;  // 0..1
};

// Salience thresholds in dB for sensitivity 1 (only the most salient hits) to 5 (nearly all).
constexpr std::array<double, 5> kSensSalience = {6.0, -3.0, -12.0, -18.0, -40.0};

// The analysis of `length` bytes playing at `rate` Hz; not valid without data
// or with a rate that is not finite and positive.
OnsetAnalysis analyseOnsets(const int8_t* data, int32_t length, double rate);

// The onsets at sensitivity `sens` (clamped to 1..5), ascending, the first
// always {0, 1.0}; at most 64. An invalid analysis gives none.
std::vector<Onset> pickOnsets(const OnsetAnalysis& analysis, int sens);

// A 64-bit hash of sample bytes, for keying a cached analysis.
uint64_t sampleHash(const int8_t* data, int32_t length);

}  // namespace vk77
