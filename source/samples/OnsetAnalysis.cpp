/*
 * Finds onset candidates in an 8-bit sample and gathers the measures that later onset choices
 * read. analyseOnsets turns the bytes into doubles and builds prefix sums of energy. It takes
 * Hann-windowed FFT frames, sums their power into 40 log-spaced bands, converts the bands to
 * decibels and takes a positive band flux as the detection function. candidatePeaks picks local
 * maxima that stand above a 100 ms mean and are not far below the loud ones. envelopes adds
 * smoothed Hilbert envelopes of the signal and its difference, and loudestRms gives the peak 10 ms
 * RMS. sampleHash is a separate 64-bit FNV-1a of the bytes and length.
 */
#include "samples/OnsetAnalysis.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "samples/Fft.h"
#include "samples/OnsetDetail.h"

namespace vk77 {

namespace {

using onsetdetail::meanOver;
using onsetdetail::rmsOver;
using onsetdetail::samplesFor;

constexpr int kBands = 40;
constexpr double kLowestBandHz = 40.0;
constexpr int kMinFrame = 128;       // samples
constexpr int kMaxFrame = 2048;      // samples the 30 ms frame may grow to
// Band energies below this fraction of the loudest are raised to it before conversion to decibels,
// which keeps every level within 80 dB of the top.
constexpr double kBandFloor = 1e-8;  // of the loudest band energy

// Gives the smallest power of two of at least 128 that covers 30 ms, capped at 2048. At 48000 Hz,
// 30 ms is 1440 samples, which gives 2048. At 8000 Hz, 240 samples give 256.
int frameSizeFor(double rate) {
    const int64_t wanted = std::min<int64_t>(samplesFor(0.03, rate), kMaxFrame);
    int n = kMinFrame;
    while (n < wanted) n *= 2;
    return n;
}

// A half-open range of FFT bins. Bin 0, the DC bin, is never included.
struct Band {
    int lo = 1;  // first bin
    int hi = 2;  // one past the last bin
};

// Edges 40 (r / 80)^(i / 40) Hz for i = 0..40: from 40 Hz to the Nyquist.
std::array<Band, kBands> bandsFor(double rate, int frame) {
    std::array<Band, kBands> bands{};
    const auto edgeHz = [&](int i) { return kLowestBandHz * std::pow(rate / 80.0, double(i) / kBands); };
    for (int i = 0; i < kBands; ++i) {
        Band& b = bands[size_t(i)];
        // Bins are bounded before they become integers: below 80 Hz the edges fall and overflow otherwise.
        const double top = frame / 2 + 1;
        // lo is kept within 1..frame / 2 + 1, and hi is at least one past lo and at most frame / 2
        // + 1, so each band is a valid half-open range. At 48000 Hz with 2048 points, the 40 Hz
        // edge gives bin 1, and the top edge of 24000 Hz gives bin 1024.
        b.lo = int(std::clamp(std::floor(edgeHz(i) * frame / rate), 1.0, top));
        b.hi = int(std::min(std::max(std::ceil(edgeHz(i + 1) * frame / rate), b.lo + 1.0), top));
    }
    return bands;
}

// Band energies of frames 0..F, kBands per frame; frame j is centred on j x hop
// and Hann-windowed. Two real frames share one complex transform.
std::vector<double> bandEnergies(const std::vector<double>& x, int frame, int hop, int frames, double rate) {
    const auto bands = bandsFor(rate, frame);
    const auto bins = size_t(frame / 2 + 1);
    std::vector<double> window(static_cast<size_t>(frame));
    for (int k = 0; k < frame; ++k)
        window[size_t(k)] = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * k / frame);
    slicedetail::Fft fft(frame);
    std::vector<double> re(window.size()), im(window.size()), powerA(bins), powerB(bins);
    // Row j holds the kBands sums of frame j; there are frames + 1 rows.
    std::vector<double> energies(size_t(frames + 1) * kBands, 0.0);
    const auto length = int64_t(x.size());
    // Frame j starts half a frame before j x hop, and samples outside the sample read as zero.
    // With frame 2048 and hop 256, frame 0 covers -1024..1023.
    const auto fill = [&](std::vector<double>& to, int j) {
        const int64_t first = int64_t(j) * hop - frame / 2;
        for (int k = 0; k < frame; ++k) {
            const int64_t n = first + k;
            to[size_t(k)] = n >= 0 && n < length ? x[size_t(n)] * window[size_t(k)] : 0.0;
        }
    };
    const auto addBands = [&](const std::vector<double>& power, int j) {
        double* row = energies.data() + size_t(j) * kBands;
        for (int b = 0; b < kBands; ++b)
            for (int k = bands[size_t(b)].lo; k < bands[size_t(b)].hi; ++k) row[b] += power[size_t(k)];
    };
    // Even frames go in the real part and the next odd frame in the imaginary part. When frames is
    // even, the last frame is paired with zeros.
    for (int j = 0; j <= frames; j += 2) {
        fill(re, j);
        if (j + 1 <= frames)
            fill(im, j + 1);
        else
            std::fill(im.begin(), im.end(), 0.0);
        fft.run(re, im);
        for (int k = 0; k <= frame / 2; ++k) {
            // For k = 0, (frame - k) % frame is 0, so the DC bin pairs with itself rather than
            // reading past the end.
            const int mirror = (frame - k) % frame;
            const double zr = re[size_t(k)], zi = im[size_t(k)], cr = re[size_t(mirror)],
                         ci = im[size_t(mirror)];
            // A = (Z[k] + conj Z[N - k]) / 2, B = (Z[k] - conj Z[N - k]) / 2i.
            const double ar = (zr + cr) / 2, ai = (zi - ci) / 2;
            const double br = (zi + ci) / 2, bi = -(zr - cr) / 2;
            powerA[size_t(k)] = ar * ar + ai * ai;
            powerB[size_t(k)] = br * br + bi * bi;
        }
        addBands(powerA, j);
        if (j + 1 <= frames) addBands(powerB, j + 1);
    }
    return energies;
}

void toDecibels(std::vector<double>& energies) {
    // The starting value of 1e-12 keeps the floor positive. An all-zero sample then gives -200 dB
    // in every band.
    double loudest = 1e-12;
    for (const double e : energies) loudest = std::max(loudest, e);
    const double floor = kBandFloor * loudest;
    for (double& e : energies) e = 10.0 * std::log10(std::max(e, floor));
}

// Positive flux of each band against the band and its neighbours two frames back, averaged over bands.
std::vector<float> detectionFunction(const std::vector<double>& levels, int frames) {
    // Frames 0 and 1 have no frame two back, so they stay 0. Taking the maximum with the
    // neighbouring bands keeps energy that moves by one band from counting as a rise.
    std::vector<float> odf(size_t(frames + 1), 0.0f);
    for (int m = 2; m <= frames; ++m) {
        const double* now = levels.data() + size_t(m) * kBands;
        const double* back = levels.data() + size_t(m - 2) * kBands;
        double sum = 0.0;
        for (int b = 0; b < kBands; ++b) {
            double before = back[b];
            if (b > 0) before = std::max(before, back[b - 1]);
            if (b + 1 < kBands) before = std::max(before, back[b + 1]);
            sum += std::max(0.0, now[b] - before);
        }
        odf[size_t(m)] = float(sum / kBands);
    }
    return odf;
}

std::vector<int32_t> candidatePeaks(const std::vector<float>& odf, double rate, int hop) {
    const int frames = int(odf.size()) - 1;
    const auto framesFor = [&](double seconds) {
        return int(std::clamp(std::round(seconds * rate / hop), 1.0, double(1 << 30)));
    };
    // At 48000 Hz with a hop of 256, near is round(2.81) = 3 frames and wide is round(18.75) = 19
    // frames, and both are at least 1.
    const int near = framesFor(0.015), wide = framesFor(0.1);
    std::vector<double> sums(odf.size() + 1, 0.0);
    for (size_t m = 0; m < odf.size(); ++m) sums[m + 1] = sums[m] + odf[m];

    std::vector<int32_t> peaks;
    // Frame 0 is never a candidate.
    for (int m = 1; m <= frames; ++m) {
        const float value = odf[size_t(m)];
        if (value <= 0.0f) continue;
        const int from = std::max(m - near, 0), to = std::min(m + near, frames);
        bool isPeak = true;
        for (int k = from; k <= to && isPeak; ++k)
            isPeak = !(odf[size_t(k)] > value || (k < m && odf[size_t(k)] == value));
        if (!isPeak) continue;
        const double mean = meanOver(sums, std::max(m - wide, 0), std::min(m + wide, frames) + 1);
        // The candidate must exceed the mean detection value of the surrounding 100 ms by 5 %,
        // plus 1e-6. A flat or silent region therefore yields none.
        if (value < 1.05 * mean + 1e-6) continue;
        // Two peaks closer than near frames merge into the louder one; on a tie the earlier one
        // stays.
        if (!peaks.empty() && m - peaks.back() < near) {
            if (value > odf[size_t(peaks.back())]) peaks.back() = m;
            continue;
        }
        peaks.push_back(m);
    }

    // Drop candidates far below the loud ones.
    if (peaks.empty()) return peaks;
    std::vector<float> values;
    for (const int32_t p : peaks) values.push_back(odf[size_t(p)]);
    std::sort(values.begin(), values.end());
    // This is the 90th percentile by nearest rank; with 10 peaks it is the value at index
    // floor(8.6) = 8.
    const double p90 = values[size_t(std::floor(double(values.size() - 1) * 0.9 + 0.5))];
    const double threshold = 0.035 * std::max(p90, 1e-6);
    std::erase_if(peaks, [&](int32_t p) { return odf[size_t(p)] < threshold; });
    return peaks;
}

// sums[n] is the sum of the first n values, so there are size + 1 entries and sums[0] is 0.
std::vector<double> prefixSums(const std::vector<double>& values) {
    std::vector<double> sums(values.size() + 1, 0.0);
    for (size_t n = 0; n < values.size(); ++n) sums[n + 1] = sums[n] + values[n];
    return sums;
}

// Each output is the mean over n - reach .. n + reach, a window of 2 x reach + 1 values centred on
// n.
std::vector<double> movingMean(const std::vector<double>& values, int64_t reach) {
    const std::vector<double> sums = prefixSums(values);
    std::vector<double> out(values.size());
    const auto length = int64_t(values.size());
    for (int64_t n = 0; n < length; ++n) out[size_t(n)] = meanOver(sums, n - reach, n + reach + 1);
    return out;
}

// Hilbert envelopes of x and of its first difference d: the magnitudes of
// their analytic signals, sqrt(x^2 + Hx^2). Both Hilbert transforms are real,
// so one inverse transform gives both: Hx + i Hd has the spectrum
// -i sgn(k) (X + i D), the spectrum of x + i d turned a quarter.
void envelopes(OnsetAnalysis& a, const std::vector<double>& x, const std::vector<double>& d) {
    const auto length = x.size();
    int size = 1;
    while (size_t(size) < 2 * length) size *= 2;
    slicedetail::Fft fft(size);
    std::vector<double> re(size_t(size), 0.0), im(size_t(size), 0.0);
    std::copy(x.begin(), x.end(), re.begin());
    std::copy(d.begin(), d.end(), im.begin());
    fft.run(re, im);
    // The inverse runs forward on the conjugate: conj(-i sgn(k) Z) = i sgn(k) conj(Z).
    const int half = size / 2;
    for (int k = 0; k < size; ++k) {
        const double zr = re[size_t(k)], zi = im[size_t(k)];
        // The DC and Nyquist bins get no quarter turn and are zeroed, as sgn gives them 0.
        const double sign = k == 0 || k == half ? 0.0 : (k < half ? 1.0 : -1.0);
        re[size_t(k)] = sign * zi;
        im[size_t(k)] = sign * zr;
    }
    fft.run(re, im);
    std::vector<double> rawEnv(length), rawDiffEnv(length);
    for (size_t n = 0; n < length; ++n) {
        // The forward transform is unnormalised, so the second pass is divided by size to make it
        // an inverse.
        const double hx = re[n] / size, hd = im[n] / size;
        rawEnv[n] = std::sqrt(x[n] * x[n] + hx * hx);
        rawDiffEnv[n] = std::sqrt(d[n] * d[n] + hd * hd);
    }

    // The smoothing reach is half of 0.5 ms and at least 1. At 48000 Hz that is 24 / 2 = 12
    // samples, so each mean spans 25 samples.
    const int64_t reach = std::max<int64_t>(std::max<int64_t>(samplesFor(0.0005, a.rate), 1) / 2, 1);
    a.env = movingMean(rawEnv, reach);
    a.diffEnv = movingMean(rawDiffEnv, reach);
    a.envSum = prefixSums(a.env);
    a.diffEnvSum = prefixSums(a.diffEnv);
}

double loudestRms(const std::vector<double>& energy, double rate) {
    // energy holds prefix sums and is one longer than the sample, so length is the sample count.
    const auto length = int64_t(energy.size()) - 1;
    const int64_t window = samplesFor(0.01, rate);
    const int64_t hop = std::max<int64_t>(samplesFor(0.005, rate), 1);
    double peak = 1e-9;
    // Windows of 10 ms advance by 5 ms. A sample shorter than one window keeps the floor of 1e-9.
    for (int64_t start = 0; start + window <= length; start += hop)
        peak = std::max(peak, rmsOver(energy, start, start + window));
    return peak;
}

}  // namespace

OnsetAnalysis analyseOnsets(const int8_t* data, int32_t length, double rate) {
    OnsetAnalysis a;
    // Invalid input returns the default-constructed result, with valid not set.
    if (data == nullptr || length <= 0 || !std::isfinite(rate) || rate <= 0.0) return a;
    a.valid = true;
    a.length = length;
    a.rate = rate;
    const int frame = frameSizeFor(rate);
    // A hop of one eighth of a frame gives 87.5 % overlap; a 2048-point frame has a hop of 256.
    a.hop = frame / 8;
    a.halfFrame = frame / 2;

    const auto count = size_t(length);
    std::vector<double> x(count), d(count), squares(count), diffSquares(count);
    for (size_t n = 0; n < x.size(); ++n) {
        // Bytes map to -1 .. 127 / 128.
        x[n] = data[n] / 128.0;
        // The difference at 0 treats the sample before as zero.
        d[n] = n == 0 ? x[0] : x[n] - x[n - 1];
        squares[n] = x[n] * x[n];
        diffSquares[n] = d[n] * d[n];
    }
    a.energy = prefixSums(squares);
    a.diffEnergy = prefixSums(diffSquares);

    // Integer division. The last frame, centred at frames x hop, never starts beyond the sample's
    // end.
    const int frames = length / a.hop;
    std::vector<double> levels = bandEnergies(x, frame, a.hop, frames, rate);
    toDecibels(levels);
    a.odf = detectionFunction(levels, frames);
    a.peaks = candidatePeaks(a.odf, rate, a.hop);
    envelopes(a, x, d);
    a.peakRms = loudestRms(a.energy, rate);
    return a;
}

// The length is mixed in as four bytes, lowest first, after the data. A null pointer hashes only
// the length.
uint64_t sampleHash(const int8_t* data, int32_t length) {
    // FNV-1a over the bytes, then the length.
    uint64_t hash = 14695981039346656037ull;
    const auto mix = [&hash](uint8_t byte) {
        hash ^= byte;
        hash *= 1099511628211ull;
    };
    for (int32_t n = 0; data != nullptr && n < length; ++n) mix(uint8_t(data[n]));
    for (int shift = 0; shift < 32; shift += 8) mix(uint8_t(uint32_t(length) >> shift));
    return hash;
}

}  // namespace vk77
