// The picking stage of onset analysis: from candidate frames to onsets.
#include <algorithm>
#include <cmath>

#include "samples/OnsetAnalysis.h"
#include "samples/OnsetDetail.h"

namespace vk77 {

namespace {

using onsetdetail::meanOver;
using onsetdetail::rmsOver;
using onsetdetail::samplesFor;

constexpr int kMaxOnsets = 64;
constexpr double kRiseDb = 6.0;         // a level step that may start a hit
constexpr double kStepDb = 4.5;         // the mean after it over the mean before
constexpr double kGateOfLoudest = 0.2;  // of the loudest 5 ms around the candidate
constexpr double kEdgeOfRise = 0.1;     // of the rise from the level before to the top
constexpr double kMinSalienceDb = 3.0;

double decibels(double level) {
    return 20.0 * std::log10(std::max(1e-12, level + 1.0 / 256.0));
}

double ratioDb(double after, double before) {
    return 20.0 * std::log10(std::max(1e-12, (after + 1.0 / 256.0) / (before + 1.0 / 256.0)));
}

// Durations in samples at the analysis rate.
struct Spans {
    int64_t w1, w2_5, w5, w10, w30, back, merge, lead;
    int64_t last;  // the last position a fine scan may reach
};

Spans spansFor(const OnsetAnalysis& a) {
    Spans s{};
    const double r = a.rate;
    s.w1 = std::max<int64_t>(samplesFor(0.001, r), 4);
    s.w2_5 = samplesFor(0.0025, r);
    s.w5 = samplesFor(0.005, r);
    s.w10 = samplesFor(0.01, r);
    s.w30 = samplesFor(0.03, r);
    s.back = std::max<int64_t>(samplesFor(0.0005, r), 1);
    s.merge = samplesFor(0.035, r);
    s.lead = samplesFor(0.02, r);
    s.last = int64_t(a.length) - 1 - std::max(s.w2_5, s.w1) - s.w5;
    return s;
}

// One envelope with its prefix sums and the step its rise is measured over.
struct Curve {
    const std::vector<double>* level;
    const std::vector<double>* sums;
    int64_t step;
    double gate;

    double at(int64_t n) const { return (*level)[size_t(n)]; }
    double mean(int64_t i, int64_t j) const { return meanOver(*sums, i, j); }
    double riseDb(int64_t j) const { return decibels(at(j + step)) - decibels(at(j)); }

    // A jump of 6 dB across the step, with the 5 ms after it 4.5 dB over the 5 ms
    // before and above the gate.
    bool startsHit(int64_t j, int64_t w5) const {
        if (riseDb(j) < kRiseDb) return false;
        const double post = mean(j + step, j + step + w5), pre = mean(j - w5, j);
        return decibels(post) >= decibels(pre) + kStepDb && post >= gate;
    }
};

struct Found {
    int64_t position;
    const Curve* curve;
};

// The first position from `from` to `to` where either envelope starts a hit;
// else the steepest rise, the signal's before the difference's on a tie.
Found findRise(const Curve& signal, const Curve& difference, int64_t from, int64_t to, int64_t w5) {
    for (int64_t j = from; j <= to; ++j) {
        if (signal.startsHit(j, w5)) return {j, &signal};
        if (difference.startsHit(j, w5)) return {j, &difference};
    }
    // The fallback compares rises over the 1 ms step for both curves.
    Curve signalOver1 = signal;
    signalOver1.step = difference.step;
    Found best{from, &signal};
    double bestRise = signalOver1.riseDb(from);
    for (int64_t j = from + 1; j <= to; ++j) {
        const double rise = signalOver1.riseDb(j);
        if (rise > bestRise) best = {j, &signal}, bestRise = rise;
    }
    for (int64_t j = from; j <= to; ++j) {
        const double rise = difference.riseDb(j);
        if (rise > bestRise) best = {j, &difference}, bestRise = rise;
    }
    return best;
}

// The onset's edge on its curve: where the curve crosses a tenth of the way
// from the level before to the top after, moved back by half a millisecond.
int64_t edgeOf(const Found& found, const OnsetAnalysis& a, const Spans& s, int64_t searchStart) {
    const Curve& c = *found.curve;
    const int64_t j = found.position;
    const auto length = int64_t(a.length);
    const double pre = c.mean(j - s.w5, j);
    const int64_t reach = std::min(j + s.w5 + c.step, length - 1);
    double top = c.at(j);
    for (int64_t k = j; k <= reach; ++k) top = std::max(top, c.at(k));
    const double edge = pre + kEdgeOfRise * (top - pre);
    int64_t k = j;
    if (c.at(j) > edge) {
        const int64_t lowest = std::max<int64_t>(searchStart - s.w5, 1);
        while (k - 1 >= lowest && c.at(k - 1) > edge) --k;
    } else {
        while (k < reach && c.at(k) <= edge) ++k;
    }
    return std::max<int64_t>(k - s.back, 0);
}

double salienceDb(const OnsetAnalysis& a, const Spans& s, int64_t q) {
    const double after = rmsOver(a.energy, q, q + s.w10);
    const double signal = ratioDb(after, rmsOver(a.energy, q - s.w10, q));
    const double difference =
        ratioDb(rmsOver(a.diffEnergy, q, q + s.w5), rmsOver(a.diffEnergy, q - s.w10, q));
    return std::max(signal, difference);
}

// Onsets closer than 35 ms to the one before join it, keeping the stronger strength.
std::vector<Onset> merged(const std::vector<Onset>& onsets, int64_t reach) {
    std::vector<Onset> kept;
    for (const Onset& o : onsets) {
        if (!kept.empty() && o.position - kept.back().position < reach)
            kept.back().strength = std::max(kept.back().strength, o.strength);
        else
            kept.push_back(o);
    }
    return kept;
}

// Keeps the first onset and the 63 strongest after it, in position order.
void keepStrongest(std::vector<Onset>& onsets) {
    if (int(onsets.size()) <= kMaxOnsets) return;
    std::stable_sort(onsets.begin() + 1, onsets.end(),
                     [](const Onset& x, const Onset& y) { return x.strength > y.strength; });
    onsets.resize(kMaxOnsets);
    std::sort(onsets.begin() + 1, onsets.end(),
              [](const Onset& x, const Onset& y) { return x.position < y.position; });
}

}  // namespace

std::vector<Onset> pickOnsets(const OnsetAnalysis& a, int sens) {
    if (!a.valid) return {};
    const double threshold = kSensSalience[size_t(std::clamp(sens, 1, 5) - 1)];
    const Spans s = spansFor(a);
    std::vector<Onset> accepted;
    int64_t previous = -1;
    for (const int32_t p : a.peaks) {
        const int64_t centre = int64_t(a.hop) * p;
        const int64_t from = std::max({s.w5, previous < 0 ? 0 : previous + s.w10, centre - s.w30});
        const int64_t to = std::min(s.last, centre + a.halfFrame);
        if (from >= to) continue;

        double loudest = 0.0, loudestDiff = 0.0;
        for (int64_t k = from; k <= to; k += s.w1 / 2) {
            loudest = std::max(loudest, meanOver(a.envSum, k, k + s.w5));
            loudestDiff = std::max(loudestDiff, meanOver(a.diffEnvSum, k, k + s.w5));
        }
        const Curve signal{&a.env, &a.envSum, s.w2_5, kGateOfLoudest * loudest};
        const Curve difference{&a.diffEnv, &a.diffEnvSum, s.w1, kGateOfLoudest * loudestDiff};
        const int64_t q = edgeOf(findRise(signal, difference, from, to, s.w5), a, s, from);
        if (q <= previous) continue;

        double salience = salienceDb(a, s, q);
        if (salience < kMinSalienceDb) continue;
        salience += 20.0 * std::log10(std::max(1e-12, rmsOver(a.energy, q, q + s.w10) / a.peakRms));
        if (salience < threshold) continue;
        accepted.push_back({int32_t(q), float(std::clamp((salience + 40.0) / 60.0, 0.0, 1.0))});
        previous = q;
    }

    std::vector<Onset> onsets = merged(accepted, s.merge);
    std::erase_if(onsets, [&](const Onset& o) { return o.position < s.lead; });
    onsets.insert(onsets.begin(), Onset{0, 1.0f});
    keepStrongest(onsets);
    return onsets;
}

}  // namespace vk77
