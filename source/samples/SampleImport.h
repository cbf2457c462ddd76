// Conversion of decoded audio into an Amiga sample: a Kaiser-windowed sinc
// resampler to the rate of a chosen period, a gain stage with optional peak
// normalisation, and rounding to 8 bits with a 14-bit low plane beside it.
#pragma once

#include <cstdint>
#include <vector>

#include "song/Module.h"

namespace vk77 {

// The settings of one audio-to-Amiga conversion.
struct SampleImport {
    int32_t period = 214;                  // Amiga period at which the sample plays at its recorded pitch
    bool ntsc = false;                     // Paula clock: NTSC, else PAL
    bool cartridge = true;                 // no anti-alias limit at the target rate, as a cheap sampler
    double gainDb = 0.0;                   // applied after normalisation
    bool normalize = false;                // scale the source's peak to full scale first
    int32_t maxLength = kMaxSampleLength;  // bytes at most
};

// The 8-bit sample of `count` mono samples (full scale +-1) at `rate` Hz;
// `low`, when given, receives the low plane of the 14-bit rendering. Both are
// empty unless there is a source, count > 0, the rate is finite and positive,
// and the period and maxLength are positive. The length is always even.
std::vector<int8_t> importToAmiga(const float* source, int64_t count, double rate,
                                  const SampleImport& settings, std::vector<int8_t>* low);

constexpr int32_t kImportPeriodMin = 113;  // B-3
constexpr int32_t kImportPeriodMax = 856;  // C-1

// What an import into a slot reports beside its data.
struct ImportFit {
    double seconds = 0.0;      // length of the source
    int64_t fullLength = 0;    // bytes the whole source needs at the period
    double keptSeconds = 0.0;  // seconds that the stored (capped) sample covers
    bool cut = false;          // the source did not fit into maxLength bytes
    int fitNote = -1;          // highest note (kNotePeriods index) whose sample fits; -1 none
};

// `settings.period` is the period the conversion runs at (already within
// kImportPeriodMin..kImportPeriodMax); count and rate as importToAmiga takes them.
ImportFit importFit(int64_t count, double rate, const SampleImport& settings);

namespace importdetail {

// How the resampler evaluates its Kaiser window: by the Bessel series at every
// tap, or from a table of the same function with cubic interpolation.
enum class WindowEval { series, table };

// The converted signal before clamping and rounding, one value per output byte
// (before the even-length padding); empty under the same conditions as importToAmiga.
std::vector<double> resample(const float* source, int64_t count, double rate, const SampleImport& settings,
                             WindowEval eval);

// Rounds the resampled signal to the 8-bit sample and its low plane, padding
// both to an even length.
std::vector<int8_t> quantize(const std::vector<double>& signal, std::vector<int8_t>* low);

// The modified Bessel function I0 by its power series (at most 39 terms).
double besselI0(double x);

}  // namespace importdetail
}  // namespace vk77
