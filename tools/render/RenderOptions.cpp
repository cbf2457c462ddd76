/*
 * Turns vk77-render's argument list into a RenderOptions. parseRenderOptions walks argv, sets the
 * three switch flags itself, passes every other "--" argument and the argument after it to
 * applyOption, and keeps up to two bare arguments as song and output path. applyOption checks
 * ranges with parseNumber, maps word choices to list positions with choose, and parses --pick with
 * parsePick. A repeated flag overwrites the earlier value. The first error stops parsing and comes
 * back as the message, with o possibly partly filled.
 */
#include "RenderOptions.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <string_view>
#include <utility>

namespace vk77 {

// The parser does not read this text, so a flag or value accepted in applyOption has to be listed
// here separately.
const char* const kRenderUsage =
    "usage: vk77-render SONG OUT.wav [--rate R] [--model A500|A1200|RAW]\n"
    "                   [--voicing SCHEMATIC|MEASURED] [--led SONG|OFF|ON] [--clock PAL|NTSC]\n"
    "                   [--stereo AMIGA|PC] [--bits 8|14] [--seconds S] [--float] [--pick PICK]\n"
    "       vk77-render --trace SONG [--seconds S] [--rate R] [--clock PAL|NTSC] [--pick PICK]\n"
    "       vk77-render --probe SONG\n"
    "SONG is a MOD, XM, S3M or IT file, or a song blob as vk77-doc --song-out writes it.\n"
    "PICK gives the file's channels (from 0) for tracks 1..4, comma-separated:\n"
    "\"0+4,1,2,-\" takes channel 0 with 4 folded in, 1, 2 and nothing.\n";

namespace {

// The index of `value` among `names`, or -1.
int choose(std::string_view value, std::initializer_list<std::string_view> names) {
    int i = 0;
    for (const std::string_view name : names) {
        if (value == name) return i;
        ++i;
    }
    return -1;
}

// True only when from_chars consumes all of text, so "12x", " 12" and an empty string fail; with
// trailing junk the number may already be stored in out.
template <typename Number>
bool parseNumber(std::string_view text, Number& out) {
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, out);
    return error == std::errc() && stop == end;
}

// "a", "a+b" or "-" for each of the four tracks.
bool parsePick(std::string_view text, ChannelPick& pick) {
    for (size_t t = 0; t < pick.tracks.size(); ++t) {
        const size_t comma = text.find(',');
        // A comma must follow each of the first three entries and none may follow the fourth, so
        // "0,1,2" fails at the third track and "0,1,2,3,4" fails at the fourth.
        if ((comma == std::string_view::npos) != (t + 1 == pick.tracks.size())) return false;
        const std::string_view entry = text.substr(0, comma);
        text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
        ChannelPick::Track& track = pick.tracks[t];
        // Both channels start at -1, so an entry without "+" leaves b at -1 and "-" leaves the
        // track empty; "0+4" gives a=0, b=4.
        track = {-1, -1};
        if (entry == "-") continue;
        const size_t plus = entry.find('+');
        // An empty side, as in "+4" or "0+", fails, and so does a negative number; only the first
        // "+" splits, so "0+1+2" fails on "1+2".
        if (!parseNumber(entry.substr(0, plus), track.a) || track.a < 0) return false;
        if (plus != std::string_view::npos && (!parseNumber(entry.substr(plus + 1), track.b) || track.b < 0))
            return false;
    }
    return true;
}

std::string applyOption(std::string_view flag, std::string_view value, RenderOptions& o) {
    // Built before the flag is matched, so every range or word failure below returns the same
    // message with the flag and its raw value.
    const std::string bad = "bad value for " + std::string(flag) + ": " + std::string(value);
    Params& p = o.params;
    int pick = -1;
    if (flag == "--rate") {
        if (!parseNumber(value, o.rate) || o.rate < 8000 || o.rate > 384000) return bad;
    } else if (flag == "--seconds") {
        if (!parseNumber(value, o.seconds) || !(o.seconds > 0.0) || o.seconds > 86400.0) return bad;
    } else if (flag == "--model") {
        // The enum value is the word's position in this list, so the list order has to match
        // BoardModel's, as LedMode's list below has to match LedMode's.
        if ((pick = choose(value, {"A500", "A1200", "RAW"})) < 0) return bad;
        p.model = BoardModel(pick);
    } else if (flag == "--voicing") {
        if ((pick = choose(value, {"SCHEMATIC", "MEASURED"})) < 0) return bad;
        p.measured = pick == 1;
    } else if (flag == "--led") {
        if ((pick = choose(value, {"SONG", "OFF", "ON"})) < 0) return bad;
        p.led = LedMode(pick);
    } else if (flag == "--clock") {
        if ((pick = choose(value, {"PAL", "NTSC"})) < 0) return bad;
        p.ntsc = pick == 1;
    } else if (flag == "--stereo") {
        if ((pick = choose(value, {"AMIGA", "PC"})) < 0) return bad;
        p.pcStereo = pick == 1;
    } else if (flag == "--bits") {
        if ((pick = choose(value, {"8", "14"})) < 0) return bad;
        p.bits14 = pick == 1;
    } else if (flag == "--pick") {
        // emplace replaces any earlier pick with a fresh ChannelPick before parsing, so a repeated
        // --pick keeps only the last one.
        if (!parsePick(value, o.pick.emplace())) return bad;
    } else {
        return "unknown option " + std::string(flag);
    }
    return {};
}

}  // namespace

std::string parseRenderOptions(int argc, const char* const* argv, RenderOptions& o) {
    std::string files[2];
    int fileCount = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--trace") {
            o.trace = true;
        } else if (arg == "--probe") {
            o.probe = true;
        } else if (arg == "--float") {
            o.floatSamples = true;
        } else if (arg.size() > 2 && arg.substr(0, 2) == "--") {
            // The next argument is taken as the value without checking it, so "--rate --float"
            // reports a bad value for --rate instead of setting the float flag.
            if (i + 1 >= argc) return "missing value for " + std::string(arg);
            std::string error = applyOption(arg, argv[++i], o);
            if (!error.empty()) return error;
        } else if (fileCount < 2) {
            files[fileCount++] = std::string(arg);
        } else {
            return "unexpected argument " + std::string(arg);
        }
    }
    if (fileCount == 0) return "no song given";
    if (o.trace && fileCount != 1) return "--trace takes the song only";
    if (o.probe && fileCount != 1) return "--probe takes the song only";
    if (!o.trace && !o.probe && fileCount != 2) return "no output file given";
    o.song = std::move(files[0]);
    o.out = std::move(files[1]);
    // Set after every argument is read, so no option can change the sync mode.
    o.params.sync = SyncMode::Free;
    return {};
}

}  // namespace vk77
