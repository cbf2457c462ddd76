#include "Lv2Options.h"

#include <cstdlib>
#include <functional>

namespace vk77lv2 {

const char* const kLv2Usage =
    "usage: vk77-lv2host --values BUNDLE_DIR [--ask|--ask-each]\n"
    "       vk77-lv2host --render OUT.wav BUNDLE_DIR [--seconds S] [--rate R] [--block B] [--bpm X]\n"
    "                    [--ppq START] [--host-playing|--host-stopped] [--position every|once|none]\n"
    "                    [--ardour-ticks]\n"
    "       each with [--param LABEL=VALUE]... [--song FILE] [--state-in DIR]\n"
    "                 [--state-out DIR] [--song-out FILE]\n";

namespace {

// What a flag does with its value (empty for flags without one); returns an
// error message, empty on success.
using Apply = std::function<std::string(Lv2Options&, const std::string&)>;

struct Flag {
    const char* name;
    bool takesValue;
    Apply apply;
};

std::string parseNumber(const std::string& text, double& value) {
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return !text.empty() && *end == '\0' ? "" : "needs a number, not '" + text + "'";
}

template <typename T>
Apply number(T Lv2Options::*field) {
    return [field](Lv2Options& o, const std::string& text) {
        double value = 0;
        auto e = parseNumber(text, value);
        o.*field = T(value);
        return e;
    };
}

Apply text(std::string Lv2Options::*field) {
    return [field](Lv2Options& o, const std::string& value) {
        o.*field = value;
        return std::string();
    };
}

template <typename T>
Apply set(T Lv2Options::*field, T value) {
    return [field, value](Lv2Options& o, const std::string&) {
        o.*field = value;
        return std::string();
    };
}

std::string position(Lv2Options& o, const std::string& value) {
    using P = Lv2Options::Position;
    if (value == "every")
        o.position = P::Every;
    else if (value == "once")
        o.position = P::Once;
    else if (value == "none")
        o.position = P::None;
    else
        return "takes every, once or none";
    return {};
}

std::string param(Lv2Options& o, const std::string& value) {
    const auto eq = value.find('=');
    if (eq == std::string::npos || eq == 0) return "needs LABEL=VALUE";
    o.params.emplace_back(value.substr(0, eq), value.substr(eq + 1));
    return {};
}

std::string render(Lv2Options& o, const std::string& value) {
    o.mode = Lv2Options::Mode::Render;
    o.outWav = value;
    return {};
}

const Flag kFlags[] = {
    {"--values", false, set(&Lv2Options::mode, Lv2Options::Mode::Values)},
    {"--render", true, render},
    {"--ask", false, set(&Lv2Options::ask, true)},
    {"--ask-each", false, set(&Lv2Options::askEach, true)},
    {"--seconds", true, number(&Lv2Options::seconds)},
    {"--rate", true, number(&Lv2Options::rate)},
    {"--block", true, number(&Lv2Options::block)},
    {"--bpm", true, number(&Lv2Options::bpm)},
    {"--ppq", true, number(&Lv2Options::ppqStart)},
    {"--host-playing", false, set(&Lv2Options::hostPlaying, true)},
    {"--host-stopped", false, set(&Lv2Options::hostPlaying, false)},
    {"--position", true, position},
    {"--ardour-ticks", false, set(&Lv2Options::ardourTicks, true)},
    {"--param", true, param},
    {"--song", true, text(&Lv2Options::song)},
    {"--state-in", true, text(&Lv2Options::stateIn)},
    {"--state-out", true, text(&Lv2Options::stateOut)},
    {"--song-out", true, text(&Lv2Options::songOut)},
};

const Flag* findFlag(const std::string& name) {
    for (const Flag& f : kFlags)
        if (name == f.name) return &f;
    return nullptr;
}

}  // namespace

std::string parseLv2Options(const std::vector<std::string>& args, Lv2Options& o) {
    std::vector<std::string> positional;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i].rfind("--", 0) != 0) {
            positional.push_back(args[i]);
            continue;
        }
        const Flag* flag = findFlag(args[i]);
        if (flag == nullptr) return "unknown option " + args[i];
        if (flag->takesValue && i + 1 >= args.size()) return args[i] + " needs a value";
        const std::string value = flag->takesValue ? args[++i] : "";
        if (auto e = flag->apply(o, value); !e.empty()) return std::string(flag->name) + " " + e;
    }
    if (positional.size() != 1) return "give exactly one plug-in bundle";
    o.bundle = positional[0];
    if (o.seconds < 0 || o.rate < 8000 || o.rate > 384000 || o.block < 1 || o.block > 65536 || !(o.bpm > 0))
        return "a number is out of range (--seconds >= 0, --rate 8000..384000, --block 1..65536, --bpm > 0)";
    return {};
}

}  // namespace vk77lv2
