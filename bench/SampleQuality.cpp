// Quality figures of the sample tools, printed as tables:
// - aliasing of the clean-mode conversion at period 214 (PAL C-3) of a
//   logarithmic sweep from 20 Hz to 20 kHz at 44.1 kHz, beside Debian's sox
//   resampler (rate -q, -h and -v) on the same sweep and target rate;
// - onset precision and recall on synthetic drum loops at three tempos, with
//   and without a bass line, at every sensitivity, within 5 ms of the true hits.
// Usage: vk77-sample-quality [--aliasing] [--onsets] (both without options).
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "WavRead.h"
#include "formats/WavWriter.h"
#include "samples/DrumLoop.h"
#include "samples/Fft.h"
#include "samples/OnsetAnalysis.h"
#include "samples/SampleImport.h"
#include "samples/Signals.h"

namespace {

using namespace vk77;

constexpr double kSourceRate = 44100.0;
constexpr double kSweepSeconds = 30.0;  // slow enough that one analysis frame sees a narrow band
constexpr double kSweepLow = 20.0, kSweepHigh = 20000.0;
constexpr double kFadeSeconds = 0.05;  // raised-cosine ends, so the sweep starts and stops without a click
constexpr int kFrame = 2048;           // analysis frame at the target rate
constexpr double kWindowBeta = 20.0;   // Kaiser window: side lobes near -190 dB
constexpr double kMarginBins = 10.0;   // beyond the sweep's band in a frame: the main lobe and then some

std::vector<float> sweep() {
    std::vector<float> s = signals::logSweep(kSweepLow, kSweepHigh, kSweepSeconds, kSourceRate);
    const auto fade = size_t(kFadeSeconds * kSourceRate);
    for (size_t n = 0; n < fade; ++n) {
        const float gain = float(0.5 - 0.5 * std::cos(std::numbers::pi * double(n) / double(fade)));
        s[n] *= gain;
        s[s.size() - 1 - n] *= gain;
    }
    return s;
}

// The WAV that sox wrote, as the doubles the measurement takes.
std::vector<double> readSoxOutput(const std::string& path) {
    WavAudio audio;
    if (const std::string err = readWavMono(path, audio); !err.empty())
        std::fprintf(stderr, "%s\n", err.c_str());
    return {audio.samples.begin(), audio.samples.end()};
}

struct Aliasing {
    double totalDb = 0.0;  // all energy away from the sweep's frequency over the energy at it
    double worstDb = 0.0;  // the loudest frame of that energy over the mean in-band frame
};

// Each frame's energy within the band the sweep crosses during it (below the
// target's Nyquist) is signal; the rest of the frame is what folded back.
Aliasing measure(const std::vector<double>& out, double rate) {
    std::vector<double> window(kFrame);
    const double i0 = importdetail::besselI0(kWindowBeta);
    for (int k = 0; k < kFrame; ++k) {
        const double u = 2.0 * k / (kFrame - 1) - 1.0;
        window[size_t(k)] = importdetail::besselI0(kWindowBeta * std::sqrt(std::max(0.0, 1.0 - u * u))) / i0;
    }
    slicedetail::Fft fft(kFrame);
    const double binHz = rate / kFrame, nyquist = rate / 2;
    double signal = 0.0, alias = 0.0, worst = 0.0;
    int inBandFrames = 0;
    const auto skip = size_t(2 * kFadeSeconds * rate);
    for (size_t start = skip; start + kFrame + skip <= out.size(); start += kFrame / 2) {
        std::vector<double> re(kFrame), im(kFrame, 0.0);
        for (size_t k = 0; k < size_t(kFrame); ++k) re[k] = out[start + k] * window[k];
        fft.run(re, im);
        const double low =
            signals::sweepFrequency(kSweepLow, kSweepHigh, kSweepSeconds, double(start) / rate);
        const double high =
            signals::sweepFrequency(kSweepLow, kSweepHigh, kSweepSeconds, double(start + kFrame) / rate);
        const bool inBand = low < nyquist;
        double frameSignal = 0.0, frameAlias = 0.0;
        for (int k = 0; k <= kFrame / 2; ++k) {
            const double hz = k * binHz;
            const double power = re[size_t(k)] * re[size_t(k)] + im[size_t(k)] * im[size_t(k)];
            const bool atSweep =
                inBand && hz >= low - kMarginBins * binHz && hz <= high + kMarginBins * binHz;
            (atSweep ? frameSignal : frameAlias) += power;
        }
        signal += frameSignal;
        alias += frameAlias;
        inBandFrames += inBand;
        worst = std::max(worst, frameAlias);
    }
    Aliasing a;
    a.totalDb = 10.0 * std::log10(std::max(alias, 1e-300) / signal);
    a.worstDb = 10.0 * std::log10(std::max(worst, 1e-300) / (signal / std::max(inBandFrames, 1)));
    return a;
}

void printAliasing(const char* what, const Aliasing& a) {
    std::printf("  %-34s %9.1f dB %12.1f dB\n", what, a.totalDb, a.worstDb);
}

std::vector<double> rounded(const std::vector<int8_t>& data, const std::vector<int8_t>* low) {
    std::vector<double> out;
    for (size_t i = 0; i < data.size(); ++i)
        out.push_back(low ? (64 * data[i] + (*low)[i]) / 8192.0 : data[i] / 128.0);
    return out;
}

int aliasing() {
    const std::vector<float> source = sweep();
    const auto count = int64_t(source.size());
    SampleImport settings;
    settings.period = 214;
    settings.cartridge = false;
    settings.maxLength = 1 << 30;  // the whole sweep, past a slot's size
    const double rate = 3546895.0 / settings.period;

    std::printf(
        "Aliasing: %g s log sweep %g Hz..%g Hz at %g Hz, 0.5 full scale, to %.3f Hz (period 214, PAL)\n",
        kSweepSeconds, kSweepLow, kSweepHigh, kSourceRate, rate);
    std::printf("  %-34s %12s %15s\n", "", "total", "worst frame");
    const std::vector<double> y =
        importdetail::resample(source.data(), count, kSourceRate, settings, importdetail::WindowEval::table);
    printAliasing("clean mode, before rounding", measure(y, rate));
    std::vector<int8_t> low;
    const std::vector<int8_t> data = importdetail::quantize(y, &low);
    printAliasing("clean mode, 14-bit", measure(rounded(data, &low), rate));
    printAliasing("clean mode, 8-bit", measure(rounded(data, nullptr), rate));
    settings.cartridge = true;
    printAliasing("cartridge mode, before rounding",
                  measure(importdetail::resample(source.data(), count, kSourceRate, settings,
                                                 importdetail::WindowEval::table),
                          rate));

    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "vk77-sample-quality";
    std::filesystem::create_directories(dir);
    const std::string in = (dir / "sweep.wav").string();
    const std::string error = writeWav(in, source, 1, int(kSourceRate), WavFormat::Float32);
    if (!error.empty()) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    char rateText[32];
    std::snprintf(rateText, sizeof rateText, "%.6f", rate);
    for (const char* quality : {"-q", "-h", "-v"}) {
        const std::string out = (dir / (std::string("sox") + quality + ".wav")).string();
        const std::string command =
            "sox -V1 '" + in + "' -b 32 -e floating-point '" + out + "' rate " + quality + " " + rateText;
        if (std::system(command.c_str()) != 0) {
            std::fprintf(stderr, "could not run: %s\n", command.c_str());
            return 1;
        }
        printAliasing(("sox rate " + std::string(quality)).c_str(), measure(readSoxOutput(out), rate));
    }
    std::filesystem::remove_all(dir);
    return 0;
}

void onsets() {
    const auto tolerance = int32_t(std::round(0.005 * drums::kC3Rate));
    const struct {
        drums::Bass bass;
        const char* name;
    } basses[] = {{drums::Bass::none, "drums only"},
                  {drums::Bass::sine, "with a sine bass"},
                  {drums::Bass::saw, "with a sawtooth bass (8 harmonics)"}};
    std::printf(
        "Onsets: two-bar loops at C-3 (%.1f Hz), kick, snare and hats on sixteenths; precision / recall "
        "within 5 ms\n",
        drums::kC3Rate);
    for (const auto& b : basses) {
        std::printf("  %s\n    %-8s", b.name, "bpm");
        for (int sens = 1; sens <= 5; ++sens) std::printf("   SENS %d   ", sens);
        std::printf("\n");
        for (const double bpm : {90.0, 120.0, 160.0}) {
            const drums::Loop loop = drums::makeLoop(bpm, b.bass);
            const OnsetAnalysis a =
                analyseOnsets(loop.bytes.data(), int32_t(loop.bytes.size()), drums::kC3Rate);
            std::printf("    %-8.0f", bpm);
            for (int sens = 1; sens <= 5; ++sens) {
                const drums::Score s = drums::score(pickOnsets(a, sens), loop.hits, tolerance);
                std::printf("  %.2f / %.2f", s.precision(), s.recall());
            }
            std::printf("   (%zu hits)\n", loop.hits.size());
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    bool wantAliasing = argc == 1, wantOnsets = argc == 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--aliasing") == 0)
            wantAliasing = true;
        else if (std::strcmp(argv[i], "--onsets") == 0)
            wantOnsets = true;
        else {
            std::fprintf(stderr, "usage: vk77-sample-quality [--aliasing] [--onsets]\n");
            return 2;
        }
    }
    if (wantOnsets) onsets();
    return wantAliasing ? aliasing() : 0;
}
