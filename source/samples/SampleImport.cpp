#include "samples/SampleImport.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "chip/Paula.h"
#include "song/PeriodTables.h"

namespace vk77 {

namespace importdetail {

double besselI0(double x) {
    double sum = 1.0;
    double term = 1.0;
    for (int k = 1; k <= 39; ++k) {
        const double half = x / (2.0 * k);
        term *= half * half;
        sum += term;
        if (term < 1e-17 * sum) break;
    }
    return sum;
}

}  // namespace importdetail

namespace {

using importdetail::besselI0;
using importdetail::WindowEval;

constexpr double kKaiserBeta = 9.0;
constexpr double kZeroCrossings = 16.0;  // of the sinc on each side of the kernel
constexpr double kCleanCutoff = 0.45;    // of the target rate, below its Nyquist
constexpr double kMaxCutoffHz = 20000.0;
constexpr double kHighSourceRate = 48000.0;

// The window at offset t from the kernel's centre, with u = t / W, written as a
// function of v = 1 - u^2: I0(beta sqrt(v)) / I0(beta).
struct SeriesWindow {
    double i0Beta = besselI0(kKaiserBeta);
    double operator()(double v) const { return besselI0(kKaiserBeta * std::sqrt(v)) / i0Beta; }
};

// I0(beta sqrt(v)) is a power series in v, sum of (beta^2 v / 4)^k / (k!)^2,
// so it is smooth over the whole window and a cubic per interval, matched in
// value and slope at both ends (taken from the series), follows it to about 1e-12.
class TableWindow {
public:
    TableWindow() {
        const double a = kKaiserBeta * kKaiserBeta / 4.0;
        const double i0Beta = besselI0(kKaiserBeta);
        std::array<double, kIntervals + 1> value{}, slope{};
        for (int j = 0; j <= kIntervals; ++j) {
            const double v = double(j) / kIntervals;
            double term = 1.0, sum = 1.0, dterm = a, dsum = a;
            for (int k = 1; k <= 40; ++k) {
                term *= a * v / (double(k) * k);
                sum += term;
                if (k > 1) {
                    dterm *= a * v / (double(k) * (k - 1));
                    dsum += dterm;
                }
            }
            value[size_t(j)] = sum / i0Beta;
            slope[size_t(j)] = dsum / i0Beta / kIntervals;  // per interval
        }
        for (size_t j = 0; j < kIntervals; ++j) {
            const double f0 = value[j], f1 = value[j + 1], d0 = slope[j], d1 = slope[j + 1];
            coeffs_[j] = {f0, d0, 3.0 * (f1 - f0) - 2.0 * d0 - d1, 2.0 * (f0 - f1) + d0 + d1};
        }
    }

    double operator()(double v) const {
        const double scaled = v * kIntervals;
        const int j = std::min(int(scaled), kIntervals - 1);
        const double s = scaled - j;
        const auto& c = coeffs_[size_t(j)];
        return c[0] + s * (c[1] + s * (c[2] + s * c[3]));
    }

private:
    static constexpr int kIntervals = 1024;
    std::array<std::array<double, 4>, kIntervals> coeffs_{};
};

// The kernel for one conversion: the cut-off as a fraction D of the source
// rate (doubled) and the half-width W in source samples.
struct Kernel {
    double d = 1.0;
    double halfWidth = kZeroCrossings;
};

Kernel kernelFor(double rate, double targetRate, bool cartridge) {
    double cutoff = rate <= kHighSourceRate ? rate / 2.0 : kMaxCutoffHz;
    if (!cartridge) cutoff = std::min(cutoff, kCleanCutoff * targetRate);
    const double d = 2.0 * cutoff / rate;
    return {d, kZeroCrossings / d};
}

// Non-finite samples count as silence; a source that has none is used as it is.
const float* finiteSource(const float* source, int64_t count, std::vector<float>& cleaned) {
    if (std::all_of(source, source + count, [](float s) { return std::isfinite(s); })) return source;
    cleaned.assign(source, source + count);
    for (float& s : cleaned)
        if (!std::isfinite(s)) s = 0.0f;
    return cleaned.data();
}

double overallGain(const float* source, int64_t count, const SampleImport& settings) {
    double gain = std::pow(10.0, settings.gainDb / 20.0);
    if (settings.normalize) {
        float peak = 0.0f;
        for (int64_t m = 0; m < count; ++m) peak = std::max(peak, std::fabs(source[m]));
        if (peak > 0.0f) gain /= peak;
    }
    return gain;
}

// One output value per index: the windowed-sinc sum over every tap within W of
// the source position, normalised by the weights of all taps, so that positions
// outside the source count as silence while the kernel keeps unity gain.
template <class Window>
std::vector<double> convolve(const float* source, int64_t count, double rate, double clock, int32_t period,
                             int64_t length, const Kernel& kernel, double gain, const Window& window) {
    std::vector<double> out(size_t(length), 0.0);
    const double piD = std::numbers::pi * kernel.d;
    const double stepSin = std::sin(piD), stepCos = std::cos(piD);
    const double invWidth = 1.0 / kernel.halfWidth;
    for (int64_t i = 0; i < length; ++i) {
        const double x = double(period) * double(i) / clock * rate;
        const int64_t first = int64_t(std::ceil(x - kernel.halfWidth));
        const int64_t last = int64_t(std::floor(x + kernel.halfWidth));
        // sin(pi D t) steps from tap to tap by rotation rather than a call per tap.
        double sinA = std::sin(piD * (double(first) - x));
        double cosA = std::cos(piD * (double(first) - x));
        double sum = 0.0, total = 0.0;
        for (int64_t m = first; m <= last; ++m) {
            const double t = double(m) - x;
            const double sinc = t == 0.0 ? 1.0 : sinA / (piD * t);
            const double u = t * invWidth;
            const double w = sinc * kernel.d * window(std::max(0.0, 1.0 - u * u));
            total += w;
            if (m >= 0 && m < count) sum += w * double(source[m]);
            const double nextSin = sinA * stepCos + cosA * stepSin;
            cosA = cosA * stepCos - sinA * stepSin;
            sinA = nextSin;
        }
        out[size_t(i)] = gain * sum / total;
    }
    return out;
}

double clockOf(const SampleImport& settings) {
    return double(settings.ntsc ? kNtscClock : kPalClock);
}

}  // namespace

namespace importdetail {

std::vector<double> resample(const float* source, int64_t count, double rate, const SampleImport& settings,
                             WindowEval eval) {
    if (source == nullptr || count <= 0 || !std::isfinite(rate) || rate <= 0.0 || settings.period <= 0 ||
        settings.maxLength <= 0)
        return {};
    const double clock = clockOf(settings);
    const double targetRate = clock / settings.period;
    const double fullLength = std::floor(clock / settings.period * double(count) / rate);
    const int64_t length = int64_t(std::min(fullLength, double(settings.maxLength)));
    if (length <= 0) return {};

    std::vector<float> cleaned;
    const float* finite = finiteSource(source, count, cleaned);
    const double gain = overallGain(finite, count, settings);
    const Kernel kernel = kernelFor(rate, targetRate, settings.cartridge);
    if (eval == WindowEval::series)
        return convolve(finite, count, rate, clock, settings.period, length, kernel, gain, SeriesWindow{});
    static const TableWindow table;
    return convolve(finite, count, rate, clock, settings.period, length, kernel, gain, table);
}

std::vector<int8_t> quantize(const std::vector<double>& signal, std::vector<int8_t>* low) {
    const size_t length = signal.size() + signal.size() % 2;
    std::vector<int8_t> data(length, 0);
    if (low != nullptr) low->assign(length, 0);
    for (size_t i = 0; i < signal.size(); ++i) {
        double y = signal[i];
        if (std::isnan(y)) y = 0.0;
        y = std::clamp(y, -1.0, 1.0);
        const int high = std::min(int(std::floor(128.0 * y + 0.5)), 127);
        data[i] = int8_t(high);
        if (low != nullptr) {
            const int fine = std::min(int(std::floor(8192.0 * y + 0.5)), 8191);
            (*low)[i] = int8_t(uint8_t(fine - 64 * high));
        }
    }
    return data;
}

}  // namespace importdetail

std::vector<int8_t> importToAmiga(const float* source, int64_t count, double rate,
                                  const SampleImport& settings, std::vector<int8_t>* low) {
    if (low != nullptr) low->clear();
    const std::vector<double> signal =
        importdetail::resample(source, count, rate, settings, WindowEval::table);
    if (signal.empty()) return {};
    return importdetail::quantize(signal, low);
}

ImportFit importFit(int64_t count, double rate, const SampleImport& settings) {
    ImportFit fit;
    if (count <= 0 || !std::isfinite(rate) || rate <= 0.0 || settings.period <= 0) return fit;
    const double clock = clockOf(settings);
    fit.seconds = double(count) / rate;
    const auto lengthAt = [&](int period) { return std::floor(clock / period * fit.seconds); };
    const double full = lengthAt(settings.period);
    fit.fullLength = int64_t(std::min(full, 9.0e18));
    fit.cut = full > settings.maxLength;
    fit.keptSeconds = std::min(full, double(settings.maxLength)) * settings.period / clock;
    for (int note = kNoteCount - 1; note >= 0; --note) {
        if (lengthAt(kNotePeriods[size_t(note)]) <= settings.maxLength) {
            fit.fitNote = note;
            break;
        }
    }
    return fit;
}

}  // namespace vk77
