/*
 * Converts a synth instrument to and from a JSON object. synthJson writes the main fields, grouped
 * arrays, each performance-list step as seven numbers, and an "ext" object that is always present.
 * synthFromJson reads into a fresh default instrument. It clamps each number to its range and
 * ignores members of the wrong kind or element count. A malformed performance list fails the whole
 * read with a message. The result is sanitised and copied to the caller only on success.
 */
#include "synth/SynthJson.h"

#include <algorithm>
#include <initializer_list>

namespace vk77 {

namespace {

constexpr size_t kMaxSteps = 255;

// A JSON number's value in lo..hi; anything else leaves `def`.
int ranged(const Json& v, int def, int lo, int hi) {
    // A number is clamped rather than rejected, so a volume of 80 reads as 64.
    return v.kind == Json::Number ? std::clamp(jsonInt(v, def), lo, hi) : def;
}

template <typename Field>
void readField(const Json& obj, const char* name, Field& field, int lo, int hi) {
    // The field's current value serves as the default, so an absent or non-number member leaves it
    // unchanged.
    if (const Json* v = obj.get(name)) field = Field(ranged(*v, int(field), lo, hi));
}

// An array member counts only with exactly `count` elements.
const Json* arrayOf(const Json& obj, const char* name, size_t count) {
    const Json* v = obj.get(name);
    // A wrong element count drops the whole group. A two-element "filter", for example, leaves all
    // three filter fields at their defaults.
    return v != nullptr && v->kind == Json::Array && v->items.size() == count ? v : nullptr;
}

template <typename Field>
void readItem(const Json& array, size_t at, Field& field, int lo, int hi) {
    // `at` must be in range; callers rely on arrayOf's exact count check or readPlist's size
    // check.
    field = Field(ranged(array.items[at], int(field), lo, hi));
}

void readFlag(const Json& array, size_t at, bool& field) {
    const Json& v = array.items[at];
    // Only a positive number sets the flag. Zero or a negative number clears it, and a non-number
    // keeps it.
    if (v.kind == Json::Number) field = jsonInt(v, 0) > 0;
}

void readMain(const Json& j, SynthIns& ins) {
    // These ranges match the limits synthSanitize enforces, so sanitising afterwards changes none
    // of these fields.
    readField(j, "volume", ins.volume, 0, 64);
    readField(j, "waveLength", ins.waveLength, 0, 5);
    if (const Json* a = arrayOf(j, "filter", 3)) {
        readItem(*a, 0, ins.filterLower, 0, 63);
        readItem(*a, 1, ins.filterUpper, 0, 63);
        readItem(*a, 2, ins.filterSpeed, 0, 63);
    }
    if (const Json* a = arrayOf(j, "square", 3)) {
        readItem(*a, 0, ins.squareLower, 0, 255);
        readItem(*a, 1, ins.squareUpper, 0, 255);
        readItem(*a, 2, ins.squareSpeed, 0, 255);
    }
    if (const Json* a = arrayOf(j, "vibrato", 3)) {
        readItem(*a, 0, ins.vibratoDelay, 0, 255);
        readItem(*a, 1, ins.vibratoSpeed, 0, 255);
        readItem(*a, 2, ins.vibratoDepth, 0, 15);
    }
    if (const Json* a = arrayOf(j, "hardCut", 2)) {
        readItem(*a, 0, ins.hardCutFrames, 0, 7);
        readFlag(*a, 1, ins.hardCutRelease);
    }
    // The order is attack frames and volume, decay frames and volume, sustain frames, then release
    // frames and volume, the same order synthJson writes.
    if (const Json* a = arrayOf(j, "env", 7)) {
        readItem(*a, 0, ins.aFrames, 0, 255);
        readItem(*a, 1, ins.aVolume, 0, 64);
        readItem(*a, 2, ins.dFrames, 0, 255);
        readItem(*a, 3, ins.dVolume, 0, 64);
        readItem(*a, 4, ins.sFrames, 0, 255);
        readItem(*a, 5, ins.rFrames, 0, 255);
        readItem(*a, 6, ins.rVolume, 0, 64);
    }
    readField(j, "plSpeed", ins.plSpeed, 0, 255);
}

void readExtension(const Json& x, SynthIns& ins) {
    readField(x, "clock", ins.clock, 0, 4);
    readField(x, "reso", ins.reso, 0, 63);
    readField(x, "envFilter", ins.envFilter, -63, 63);
    readField(x, "velFilter", ins.velFilter, -63, 63);
    if (const Json* a = arrayOf(x, "wheel", 2)) {
        readItem(*a, 0, ins.wheelTarget, 0, 3);
        readItem(*a, 1, ins.wheelAmount, -63, 63);
    }
    if (const Json* a = arrayOf(x, "lfo", 5)) {
        readItem(*a, 0, ins.lfoShape, 0, 4);
        readItem(*a, 1, ins.lfoRate, 0, 255);
        readItem(*a, 2, ins.lfoFilter, -63, 63);
        readItem(*a, 3, ins.lfoSquare, -63, 63);
        readItem(*a, 4, ins.lfoWave, -63, 63);
    }
    if (const Json* a = arrayOf(x, "wave", 4)) {
        readItem(*a, 0, ins.waveSlot, 0, 31);
        readItem(*a, 1, ins.waveFrames, 1, 256);
        readItem(*a, 2, ins.waveStart, 0, 255);
        readItem(*a, 3, ins.waveScan, -63, 63);
    }
}

bool readPlist(const Json& list, SynthIns& ins, std::string& error) {
    // The limit matches the 255-entry plist array and the byte-sized plistLength.
    if (list.items.size() > kMaxSteps) {
        error = "255 performance-list steps at most";
        return false;
    }
    for (size_t k = 0; k < list.items.size(); ++k) {
        const Json& s = list.items[k];
        // Unlike other members, a malformed step rejects the whole instrument instead of being
        // skipped.
        if (s.kind != Json::Array || s.items.size() != 7) {
            error = "a plist step is [note, fixed, waveform, fx1, param1, fx2, param2]";
            return false;
        }
        for (const Json& v : s.items) {
            if (v.kind != Json::Number) {
                error = "plist values must be numbers";
                return false;
            }
        }
        PlistStep& step = ins.plist[k];
        // Notes are limited to 0..60 and waveforms to 0..5 here, narrower than the masks
        // synthSanitize applies.
        readItem(s, 0, step.note, 0, 60);
        readFlag(s, 1, step.fixed);
        readItem(s, 2, step.waveform, 0, 5);
        readItem(s, 3, step.fx1, 0, 15);
        readItem(s, 4, step.param1, 0, 255);
        readItem(s, 5, step.fx2, 0, 15);
        readItem(s, 6, step.param2, 0, 255);
    }
    // The length is set only after every step has passed.
    ins.plistLength = uint8_t(list.items.size());
    return true;
}

// The output is a JSON array of the values. For example, {1, 2} gives "[1,2]".
std::string numbers(std::initializer_list<int> values) {
    std::string out = "[";
    for (int v : values) {
        if (out.size() > 1) out += ',';
        out += std::to_string(v);
    }
    return out + "]";
}

}  // namespace

std::string synthJson(const SynthIns& ins) {
    // std::to_string receives the uint8_t fields promoted to int, so they appear as numbers.
    std::string out = "{\"volume\":" + std::to_string(ins.volume);
    out += ",\"waveLength\":" + std::to_string(ins.waveLength);
    out += ",\"filter\":" + numbers({ins.filterLower, ins.filterUpper, ins.filterSpeed});
    out += ",\"square\":" + numbers({ins.squareLower, ins.squareUpper, ins.squareSpeed});
    out += ",\"vibrato\":" + numbers({ins.vibratoDelay, ins.vibratoSpeed, ins.vibratoDepth});
    out += ",\"hardCut\":" + numbers({ins.hardCutFrames, ins.hardCutRelease ? 1 : 0});
    out += ",\"env\":" + numbers({ins.aFrames, ins.aVolume, ins.dFrames, ins.dVolume, ins.sFrames,
                                  ins.rFrames, ins.rVolume});
    out += ",\"plSpeed\":" + std::to_string(ins.plSpeed);
    out += ",\"plist\":[";
    for (int k = 0; k < ins.plistLength; ++k) {
        const PlistStep& s = ins.plist[size_t(k)];
        if (k > 0) out += ',';
        // The element order puts param1 before fx2, which is not PlistStep's field order;
        // readPlist reads in this same order.
        out += numbers({s.note, s.fixed ? 1 : 0, s.waveform, s.fx1, s.param1, s.fx2, s.param2});
    }
    // The "ext" object is written even at defaults, unlike the byte form.
    out += "],\"ext\":{\"clock\":" + std::to_string(ins.clock);
    out += ",\"reso\":" + std::to_string(ins.reso);
    out += ",\"envFilter\":" + std::to_string(ins.envFilter);
    out += ",\"velFilter\":" + std::to_string(ins.velFilter);
    out += ",\"wheel\":" + numbers({ins.wheelTarget, ins.wheelAmount});
    out += ",\"lfo\":" + numbers({ins.lfoShape, ins.lfoRate, ins.lfoFilter, ins.lfoSquare, ins.lfoWave});
    out += ",\"wave\":" + numbers({ins.waveSlot, ins.waveFrames, ins.waveStart, ins.waveScan});
    return out + "}}";
}

bool synthFromJson(const Json& json, SynthIns& ins, std::string& error) {
    if (json.kind != Json::Object) {
        error = "ins must be an object";
        return false;
    }
    // A fresh instrument makes absent members take SynthIns defaults rather than the caller's
    // values.
    SynthIns read;
    read.active = true;
    readMain(json, read);
    // A missing or non-array plist leaves plistLength at 0.
    if (const Json* list = json.get("plist"); list != nullptr && list->kind == Json::Array)
        if (!readPlist(*list, read, error)) return false;
    if (const Json* x = json.get("ext"); x != nullptr && x->kind == Json::Object) readExtension(*x, read);
    // Sanitising also clears steps past plistLength and enforces the remaining masks.
    synthSanitize(read);
    ins = read;
    error.clear();
    return true;
}

}  // namespace vk77
