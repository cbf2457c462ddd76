// vk77-render: plays a MOD, XM, S3M or IT file or a song blob (synth slots
// through their voices) through the engine, free on the song's own tempo and
// through the same processBlock the plug-in calls, into a WAV file; with
// --trace, prints what the replayer tells each voice on every tick; with
// --probe, prints what the file holds as the channel picker sees it.
#include <unistd.h>
#include <xmmintrin.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "RenderOptions.h"
#include "SongWalk.h"
#include "document/Document.h"
#include "engine/Engine.h"
#include "engine/ReplayerTrace.h"
#include "formats/ChannelPick.h"
#include "formats/ForeignSong.h"
#include "formats/WavWriter.h"

namespace vk77 {
namespace {

constexpr int kBlock = 4096;           // samples per engine call
constexpr int64_t kProgressFrom = 30;  // seconds of audio before progress is worth showing

std::string readFile(const std::string& path, std::vector<uint8_t>& bytes) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return "cannot read " + path;
    bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return file.bad() ? "cannot read " + path : "";
}

// Without a pick, as a host restores a saved song: a foreign module's tracks
// take its first four channels. A picked MOD-family file is rebuilt first.
std::string loadSong(const std::vector<uint8_t>& bytes, const std::optional<ChannelPick>& pick,
                     Module& song) {
    auto doc = std::make_unique<Document>();
    std::string error;
    if (!pick) {
        error = doc->loadState(bytes.data(), bytes.size());
    } else if (!foreignFormat(bytes.data(), bytes.size()).empty()) {
        error = doc->importForeign(bytes.data(), bytes.size(), *pick, nullptr, false);
    } else {
        std::vector<uint8_t> image;
        error = pickChannels(bytes.data(), bytes.size(), *pick, image);
        if (error.empty()) error = doc->loadState(image.data(), image.size());
    }
    if (!error.empty()) return error;
    if (!doc->importReport.empty()) std::fprintf(stderr, "vk77-render: %s\n", doc->importReport.c_str());
    song = std::move(doc->song);
    return "";
}

int64_t clockOf(const Params& p) {
    return p.ntsc ? kNtscClock : kPalClock;
}

void printTrace(const Module& song, const RenderOptions& o) {
    SongWalk walk(song, o.rate, clockOf(o.params));
    const int64_t end =
        o.seconds > 0.0 ? std::llround(o.seconds * o.rate) : std::numeric_limits<int64_t>::max();
    while (walk.nextTickSample() < end && walk.step()) {
        const TickTrace t = traceTick(walk.replayer());
        for (int v = 0; v < kTracks; ++v) {
            const VoiceTrace& voice = t.voices[size_t(v)];
            std::printf("%d %d %d %d %d %d %d\n", t.pos, t.row, t.tick, v, voice.period, voice.volume,
                        voice.slot);
        }
    }
}

int64_t songSamples(const Module& song, const RenderOptions& o) {
    SongWalk walk(song, o.rate, clockOf(o.params));
    while (walk.step()) {
    }
    return walk.nextTickSample();
}

// Renders `total` samples into `wav` block by block, so memory stays the same
// whatever the length.
void render(const Module& song, const RenderOptions& o, int64_t total, WavStream& wav) {
    auto engine = std::make_unique<Engine>();
    engine->params = o.params;
    engine->prepare(o.rate, kBlock);
    engine->setSong(song);
    std::array<std::vector<float>, 2 * kBuses> buffers;
    std::array<float*, 2 * kBuses> channels{};
    for (size_t c = 0; c < buffers.size(); ++c) {
        buffers[c].resize(kBlock);
        channels[c] = buffers[c].data();
    }
    std::vector<float> frames(2 * kBlock);
    const bool progress = isatty(STDERR_FILENO) && total > kProgressFrom * o.rate;
    const Transport transport{true, true, 125.0, 0.0};
    int lastPercent = -1;
    for (int64_t done = 0; done < total; done += kBlock) {
        const int n = int(std::min<int64_t>(kBlock, total - done));
        for (std::vector<float>& b : buffers) std::fill(b.begin(), b.end(), 0.0f);
        engine->processBlock(transport, n, channels.data(), nullptr, 0, 0);
        for (int i = 0; i < n; ++i) {
            frames[size_t(2 * i)] = buffers[0][size_t(i)];
            frames[size_t(2 * i + 1)] = buffers[1][size_t(i)];
        }
        wav.write(frames.data(), size_t(2 * n));
        const int percent = int(100 * (done + n) / total);
        if (progress && percent != lastPercent) {
            std::fprintf(stderr, "\rrendering %3d%%", percent);
            lastPercent = percent;
        }
    }
    if (progress) std::fprintf(stderr, "\n");
}

int run(int argc, char** argv) {
    RenderOptions o;
    std::string error = parseRenderOptions(argc, argv, o);
    if (!error.empty()) {
        std::fprintf(stderr, "vk77-render: %s\n%s", error.c_str(), kRenderUsage);
        return 2;
    }
    std::vector<uint8_t> bytes;
    error = readFile(o.song, bytes);
    if (error.empty() && o.probe) {
        std::printf("%s\n", Document::probeJson(bytes.data(), bytes.size()).c_str());
        return 0;
    }
    auto song = std::make_unique<Module>();
    if (error.empty()) {
        error = loadSong(bytes, o.pick, *song);
        if (!error.empty()) error = o.song + ": " + error;
    }
    if (!error.empty()) {
        std::fprintf(stderr, "vk77-render: %s\n", error.c_str());
        return 1;
    }
    if (o.trace) {
        printTrace(*song, o);
        return 0;
    }
    // As the plug-in's processor does: denormals flushed to zero.
    _mm_setcsr(_mm_getcsr() | 0x8040);
    const int64_t total = o.seconds > 0.0 ? std::llround(o.seconds * o.rate) : songSamples(*song, o);
    const WavFormat format = o.floatSamples ? WavFormat::Float32 : WavFormat::Pcm16;
    if (uint64_t(total) > WavStream::maxFrames(2, format)) {
        std::fprintf(stderr, "vk77-render: %s would be longer than a WAV file can hold\n", o.out.c_str());
        return 1;
    }
    WavStream wav;
    error = wav.open(o.out, 2, o.rate, format);
    if (error.empty()) {
        render(*song, o, total, wav);
        error = wav.close();
    }
    if (!error.empty()) {
        std::fprintf(stderr, "vk77-render: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

}  // namespace
}  // namespace vk77

int main(int argc, char** argv) {
    return vk77::run(argc, argv);
}
