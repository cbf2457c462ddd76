#include "document/MeterMessages.h"

#include <cmath>
#include <cstdio>

namespace vk77 {
namespace {

std::string fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

const char* flag(bool b) {
    return b ? "true" : "false";
}

// A peak the page can draw: no negatives, no NaN, and no runaway values.
double drawablePeak(float peak) {
    if (!std::isfinite(peak) || peak < 0) return 0.0;
    return peak > 99 ? 99.0 : peak;
}

}  // namespace

// Built by appending: chains of operator+ on temporaries trip a false
// -Wrestrict in GCC 12 at -O3.
std::string playheadJson(const Meters& m) {
    std::string json = "{";
    auto add = [&json](const char* key, const std::string& value) {
        if (json.size() > 1) json += ',';
        json += '"';
        json += key;
        json += "\":";
        json += value;
    };
    add("playing", flag(m.playing));
    add("pos", std::to_string(m.pos));
    add("pattern", std::to_string(m.pattern));
    add("row", std::to_string(m.row));
    add("tick", std::to_string(m.tick));
    add("speed", std::to_string(m.speed));
    add("patternSync", flag(m.patternSync));
    add("selected", std::to_string(m.selected));
    add("queued", std::to_string(m.queued));
    add("slice", std::to_string(m.slice));
    add("sliceHits", std::to_string(uint32_t(m.sliceHits)));
    add("bpm", fixed(std::isfinite(m.bpm) ? m.bpm : 0.0, 3));
    add("lpb", std::to_string(uint32_t(m.lpb)));
    return json + "}";
}

std::string scopeJson(const Meters& m) {
    std::string json = "{\"peak\":[";
    for (int t = 0; t < kTracks; ++t) {
        if (t > 0) json += ',';
        json += fixed(drawablePeak(m.peaks[size_t(t)]), 4);
    }
    uint8_t bytes[kTracks * kScopePoints];
    for (int t = 0; t < kTracks; ++t)
        for (int i = 0; i < kScopePoints; ++i)
            bytes[t * kScopePoints + i] = uint8_t(m.scope[size_t(t)][size_t(i)]);
    json += "],\"scope\":\"";
    json += base64(bytes, sizeof bytes);
    return json + "\"}";
}

std::string hostBeatText(double ppq) {
    return fixed(std::isfinite(ppq) ? ppq : 0.0, 6);
}

std::string base64(const uint8_t* data, size_t size) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((size + 2) / 3 * 4);
    for (size_t i = 0; i < size; i += 3) {
        const uint32_t chunk = uint32_t(data[i]) << 16 | (i + 1 < size ? uint32_t(data[i + 1]) << 8 : 0) |
                               (i + 2 < size ? data[i + 2] : 0);
        out += kAlphabet[chunk >> 18 & 63];
        out += kAlphabet[chunk >> 12 & 63];
        out += i + 1 < size ? kAlphabet[chunk >> 6 & 63] : '=';
        out += i + 2 < size ? kAlphabet[chunk & 63] : '=';
    }
    return out;
}

}  // namespace vk77
