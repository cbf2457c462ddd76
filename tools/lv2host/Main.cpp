// vk77-lv2host: a headless LV2 host on lilv for testing the plug-in as LV2
// hosts see it, Ardour in particular.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>

#include "Lv2Options.h"
#include "Lv2Plugin.h"
#include "StateBytes.h"
#include "formats/WavWriter.h"

namespace vk77lv2 {
namespace {

// Returns an error message, empty on success; `bytes` stays as it was when the file cannot be
// opened.
std::string readFile(const std::string& path, std::vector<uint8_t>& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return "cannot read " + path;
    bytes.assign(std::istreambuf_iterator<char>(in), {});
    return {};
}

// The stream state is checked after the write, so a file that cannot be opened and a failed write
// both give the error message.
std::string writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return out ? "" : "cannot write " + path;
}

// Restores the state bundle, then the song as the plug-in's own state; an empty option skips its
// step, and the first error stops the rest.
std::string restore(Lv2Plugin& plugin, const Lv2Options& o) {
    if (!o.stateIn.empty())
        if (auto e = plugin.restoreStateBundle(o.stateIn); !e.empty()) return e;
    if (o.song.empty()) return {};
    std::vector<uint8_t> song;
    if (auto e = readFile(o.song, song); !e.empty()) return e;
    return plugin.restorePluginState(stateForSong(song));
}

std::string sendParameters(Lv2Plugin& plugin, const Lv2Options& o) {
    for (const auto& [label, plain] : o.params) {
        const Parameter* p = plugin.findParameter(label);
        if (p == nullptr) return "no parameter " + label;
        char* end = nullptr;
        const double value = std::strtod(plain.c_str(), &end);
        // strtod must consume the whole text, so "0.5x" leaves `end` on 'x' and is refused; an
        // empty text is checked separately because there `end` already sits on the terminator.
        // Parameters before the bad one stay queued.
        if (plain.empty() || *end != '\0') return label + " needs a number, not '" + plain + "'";
        plugin.setParameter(*p, value);
    }
    return {};
}

void printValues(const std::vector<ParameterValue>& values) {
    for (const ParameterValue& v : values)
        std::cout << v.label << ' ' << v.value << (v.integer ? " int" : " float") << '\n';
}

// Ardour 7.3 counts beats in 1,920 ticks and sends the beat rounded to one.
constexpr double kArdourTicksPerBeat = 1920.0;

// With ardourTicks, 1.0003 beats becomes 1920.576 ticks, rounds to 1921 and goes out as 1921 /
// 1920 = 1.000521 beats.
double sentBeat(double ppq, const Lv2Options& o) {
    return o.ardourTicks ? std::round(ppq * kArdourTicksPerBeat) / kArdourTicksPerBeat : ppq;
}

// The host's transport moves on by each block at the given tempo; the
// position goes out at the first frame of a block, as often as asked.
std::string render(Lv2Plugin& plugin, const Lv2Options& o) {
    const auto total = int64_t(std::llround(o.seconds * o.rate));
    // At 120 bpm and 48000 Hz this is 2 / 48000, one beat per 24000 samples, so a ppqStart of 4
    // puts firstFrame at 96000.
    const double beatsPerSample = o.bpm / 60.0 / o.rate;
    const auto firstFrame = int64_t(std::llround(o.ppqStart / beatsPerSample));
    std::vector<float> audio;
    audio.reserve(size_t(2 * total));
    for (int64_t done = 0; done < total; done += o.block) {
        // The last block may be short: 10000 samples in blocks of 4096 run as 4096, 4096 and 1808.
        const int n = int(std::min<int64_t>(o.block, total - done));
        const bool send = o.position == Lv2Options::Position::Every ||
                          (o.position == Lv2Options::Position::Once && done == 0);
        // A stopped transport keeps reporting the starting frame and beat on every block.
        const int64_t moved = o.hostPlaying ? done : 0;
        if (send)
            plugin.sendPosition(firstFrame + moved, sentBeat(o.ppqStart + double(moved) * beatsPerSample, o),
                                o.bpm, o.hostPlaying);
        plugin.run(n, &audio);
    }
    return vk77::writeWav(o.outWav, audio, 2, int(o.rate), vk77::WavFormat::Float32);
}

// State is restored before activate. Parameters and patch:Get messages queued after it reach the
// plug-in at the first frame of the first run, and saving comes only after running.
std::string run(const Lv2Options& o) {
    Lv2Plugin plugin;
    if (auto e = plugin.load(o.bundle, o.rate, o.block); !e.empty()) return e;
    if (auto e = restore(plugin, o); !e.empty()) return e;
    plugin.activate();
    if (auto e = sendParameters(plugin, o); !e.empty()) return e;
    if (o.ask) plugin.askValues();
    if (o.askEach)
        for (const Parameter& p : plugin.parameters()) plugin.askValues(&p);
    if (o.mode == Lv2Options::Mode::Render) {
        if (auto e = render(plugin, o); !e.empty()) return e;
    } else {
        // A single block delivers the queued messages and collects the plug-in's patch:Set replies
        // for printing.
        plugin.run(o.block, nullptr);
        printValues(plugin.takeValues());
    }
    if (!o.stateOut.empty())
        if (auto e = plugin.saveStateBundle(o.stateOut); !e.empty()) return e;
    if (o.songOut.empty()) return {};
    std::vector<uint8_t> state, song;
    if (auto e = plugin.pluginState(state); !e.empty()) return e;
    if (auto e = songOfState(state, song); !e.empty()) return e;
    return writeFile(o.songOut, song);
}

}  // namespace
}  // namespace vk77lv2

// Exits with 2 and the usage text on bad arguments, 1 on any later error, and 0 otherwise.
int main(int argc, char** argv) {
    vk77lv2::Lv2Options options;
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (auto e = vk77lv2::parseLv2Options(args, options); !e.empty()) {
        std::cerr << "vk77-lv2host: " << e << "\n" << vk77lv2::kLv2Usage;
        return 2;
    }
    if (auto e = vk77lv2::run(options); !e.empty()) {
        std::cerr << "vk77-lv2host: " << e << "\n";
        return 1;
    }
    return 0;
}
