#include "HostOptions.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vk77host {

const char* const kHostUsage =
    "usage: vk77-host --info BUNDLE\n"
    "       vk77-host --render OUT.wav BUNDLE [--seconds S] [--rate R] [--block B] [--bpm X]\n"
    "                 [--tempo-at SECONDS BPM]\n"
    "                 [--ppq START] [--host-playing|--host-stopped] [--loop PPQ_START PPQ_END]\n"
    "                 [--param ID=VALUE]... [--midi-in FILE] [--midi-out FILE]\n"
    "                 [--all-buses] [--pcm16] [--bypass FROM_SECONDS TO_SECONDS]\n"
    "                 [--prepare-block B] [--no-position]\n"
    "       vk77-host --editor BUNDLE [--screenshot PNG] [--type TEXT | --key NAME | --click X,Y]...\n"
    "                 [--opens N] [--hold FILE]\n"
    "                 (needs a display)\n"
    "                 NAME: Up Down Left Right Home End Page_Up Page_Down Insert Delete BackSpace\n"
    "                 Return Tab Escape space F1..F12, after ctrl+ shift+ alt+ as wanted;\n"
    "                 a letter or digit after one of them (ctrl+c)\n"
    "       each with [--state-in FILE] [--plugin-state FILE] [--song FILE]\n"
    "                 [--state-out FILE] [--song-out FILE]\n"
    "                 [--record] [--edit] [--rec-tick] [--rec-vel]  (live recording armed for the run)\n";

namespace {

// The keys the page handles that typing cannot give, by their X names.
const char* const kKeyNames[] = {"Up",        "Down",    "Left",      "Right",  "Home",
                                 "End",       "Page_Up", "Page_Down", "Insert", "Delete",
                                 "BackSpace", "Return",  "Tab",       "Escape", "space"};
const char* const kModifiers[] = {"ctrl+", "shift+", "alt+"};

bool isFunctionKey(const std::string& name) {
    if (name.size() < 2 || name.size() > 3 || name[0] != 'F') return false;
    const int n = std::atoi(name.c_str() + 1);
    return name.find_first_not_of("0123456789", 1) == std::string::npos && n >= 1 && n <= 12;
}

bool toNumber(const std::string& text, double& value) {
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return !text.empty() && end == text.c_str() + text.size();
}

// Two whole numbers of pixels, "X,Y", inside the window.
bool clickAt(const std::string& text, int& x, int& y) {
    char comma = 0, rest = 0;
    return std::sscanf(text.c_str(), "%d%c%d%c", &x, &comma, &y, &rest) == 3 && comma == ',' && x >= 0 &&
           y >= 0;
}

}  // namespace

std::string checkKeyName(const std::string& name) {
    std::string key = name;
    for (bool stripped = true; stripped;) {
        stripped = false;
        for (const char* m : kModifiers)
            if (key.rfind(m, 0) == 0) {
                key.erase(0, std::strlen(m));
                stripped = true;
            }
    }
    for (const char* k : kKeyNames)
        if (key == k) return {};
    if (isFunctionKey(key)) return {};
    // ctrl+c: a letter or digit, for the shortcuts that typing cannot give.
    if (key.size() < name.size() && key.size() == 1 && std::isalnum(static_cast<unsigned char>(key[0])))
        return {};
    return "--key does not know '" + name + "' (see the usage for the key names)";
}

std::string parseHostOptions(const std::vector<std::string>& args, HostOptions& o) {
    size_t i = 0;
    auto next = [&](const std::string& flag, std::string& value) -> std::string {
        if (i + 1 >= args.size()) return flag + " needs a value";
        value = args[++i];
        return {};
    };
    auto number = [&](const std::string& flag, double& value) -> std::string {
        std::string text;
        if (auto e = next(flag, text); !e.empty()) return e;
        return toNumber(text, value) ? "" : flag + " needs a number, not '" + text + "'";
    };
    std::vector<std::string> positional;
    for (; i < args.size(); ++i) {
        const std::string& a = args[i];
        std::string err, text;
        double v = 0;
        if (a == "--info")
            o.mode = HostOptions::Mode::Info;
        else if (a == "--render") {
            o.mode = HostOptions::Mode::Render;
            err = next(a, o.outWav);
        } else if (a == "--seconds")
            err = number(a, o.seconds);
        else if (a == "--rate")
            err = number(a, o.rate);
        else if (a == "--block") {
            err = number(a, v);
            o.block = int(v);
        } else if (a == "--bpm")
            err = number(a, o.bpm);
        else if (a == "--tempo-at") {
            double at = 0, bpm = 0;
            err = number(a, at);
            if (err.empty()) err = number(a, bpm);
            if (err.empty() && !(bpm > 0)) err = "--tempo-at needs a positive tempo";
            o.tempoChange = {at, bpm};
        } else if (a == "--ppq")
            err = number(a, o.ppqStart);
        else if (a == "--host-playing")
            o.hostPlaying = true;
        else if (a == "--host-stopped")
            o.hostPlaying = false;
        else if (a == "--loop") {
            double start = 0, end = 0;
            err = number(a, start);
            if (err.empty()) err = number(a, end);
            if (err.empty() && !(end > start)) err = "--loop needs PPQ_START below PPQ_END";
            o.loop = {start, end};
        } else if (a == "--bypass") {
            double from = 0, to = 0;
            err = number(a, from);
            if (err.empty()) err = number(a, to);
            if (err.empty() && !(to > from)) err = "--bypass needs FROM_SECONDS below TO_SECONDS";
            o.bypass = {from, to};
        } else if (a == "--param") {
            err = next(a, text);
            const auto eq = text.find('=');
            if (err.empty() && (eq == std::string::npos || eq == 0)) err = "--param needs ID=VALUE";
            if (err.empty()) o.params.emplace_back(text.substr(0, eq), text.substr(eq + 1));
        } else if (a == "--midi-in")
            err = next(a, o.midiIn);
        else if (a == "--midi-out")
            err = next(a, o.midiOut);
        else if (a == "--state-in")
            err = next(a, o.stateIn);
        else if (a == "--state-out")
            err = next(a, o.stateOut);
        else if (a == "--song-out")
            err = next(a, o.songOut);
        else if (a == "--song")
            err = next(a, o.song);
        else if (a == "--plugin-state")
            err = next(a, o.pluginState);
        else if (a == "--prepare-block") {
            err = number(a, v);
            o.prepareBlock = int(v);
        } else if (a == "--no-position")
            o.hostPosition = false;
        else if (a == "--record")
            o.record = true;
        else if (a == "--edit")
            o.edit = true;
        else if (a == "--rec-tick")
            o.recTick = true;
        else if (a == "--rec-vel")
            o.recVel = true;
        else if (a == "--all-buses")
            o.allBuses = true;
        else if (a == "--pcm16")
            o.floatWav = false;
        else if (a == "--editor")
            o.mode = HostOptions::Mode::Editor;
        else if (a == "--opens") {
            err = number(a, v);
            o.editorOpens = int(v);
        } else if (a == "--hold")
            err = next(a, o.holdUntil);
        else if (a == "--screenshot")
            err = next(a, o.screenshot);
        else if (a == "--type") {
            err = next(a, text);
            if (err.empty() && text.empty()) err = "--type needs some text to type";
            o.editorInput.push_back({EditorInput::Kind::Type, text});
        } else if (a == "--key") {
            err = next(a, text);
            if (err.empty()) err = checkKeyName(text);
            o.editorInput.push_back({EditorInput::Kind::Key, text});
        } else if (a == "--click") {
            EditorInput click{EditorInput::Kind::Click, {}};
            err = next(a, text);
            if (err.empty() && !clickAt(text, click.x, click.y))
                err = "--click needs X,Y, not '" + text + "'";
            o.editorInput.push_back(click);
        } else if (a.rfind("--", 0) == 0)
            err = "unknown option " + a;
        else
            positional.push_back(a);
        if (!err.empty()) return err;
    }
    if (positional.size() != 1) return "give exactly one plug-in bundle";
    o.bundle = positional[0];
    if (o.seconds < 0 || o.rate < 8000 || o.rate > 384000 || o.block < 1 || o.block > 65536 ||
        o.prepareBlock < 0 || !(o.bpm > 0) || o.editorOpens < 1 || o.editorOpens > 100)
        return "a number is out of range (--seconds >= 0, --rate 8000..384000, --block 1..65536, --bpm > 0, "
               "--opens 1..100)";
    return {};
}

}  // namespace vk77host
