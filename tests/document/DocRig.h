// Headless helpers for the document's tests: an engine stand-in that keeps
// its own song from the commands alone, and a song comparison that names the
// first difference.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "document/Document.h"
#include "json/Json.h"

namespace vk77::test {

// Plays the engine's side of both rings: stages commands until a commit, then
// applies them to its own song through the engine's applier, and hands every
// payload back.
struct EngineMirror {
    SpscRing<Command> commands;
    SpscRing<Bytes*> returns{1024};
    Module song;
    std::vector<Command> staged;
    std::vector<Command> received;  // every command in arrival order, payloads not kept
    bool keep = true;               // whether `received` grows
    int commits = 0;

    explicit EngineMirror(Document& doc, uint32_t capacity = 64) : commands(capacity), song(doc.song) {
        doc.link.connect(&commands, &returns);
    }

    ~EngineMirror() {
        for (const Command& c : staged) giveBack(c);
        Command c;
        while (commands.pop(c)) giveBack(c);
        Bytes* b = nullptr;
        while (returns.pop(b)) delete b;
    }

    void giveBack(const Command& c) {
        for (Bytes* b : payloadsOf(c))
            if (b != nullptr && !returns.push(b)) delete b;
    }

    // The command as received, without the payloads it no longer owns.
    static Command withoutPayloads(Command c) {
        if (auto* data = std::get_if<SampleDataEdit>(&c.body)) data->bytes = data->bytesLo = nullptr;
        if (auto* synth = std::get_if<SynthEdit>(&c.body)) synth->bytes = nullptr;
        return c;
    }

    void drain() {
        Command c;
        while (commands.pop(c)) {
            if (keep) received.push_back(withoutPayloads(c));
            if (c.kind() != CommandKind::Commit) {
                staged.push_back(c);
                continue;
            }
            ++commits;
            for (const Command& s : staged) {
                applyCommand(song, s);
                giveBack(s);
            }
            staged.clear();
        }
    }

    // Until the document's overflow and the ring are both empty, as the processor's timer would.
    void pump(Document& doc) {
        do {
            doc.link.flushOverflow();
            drain();
        } while (doc.link.waiting() > 0);
    }
};

inline bool sameSynth(const SynthIns& a, const SynthIns& b, bool played) {
    return played && !a.active && !b.active ? true : a == b;
}

// Empty when equal, else the first field that differs. With `played` only what
// playback reads counts, as in a comparison with the engine's song: it learns
// no names and keeps an instrument it turned off as it was.
inline std::string songDiff(const Module& a, const Module& b, bool played = false) {
    if (!played && a.name != b.name) return "name";
    for (int s = 0; s < kSlots; ++s) {
        SampleHdr ha = a.samples[size_t(s)], hb = b.samples[size_t(s)];
        if (played) ha.name = hb.name = "";
        if (ha != hb) return "header of slot " + std::to_string(s);
        if (!sameSynth(a.synths[size_t(s)], b.synths[size_t(s)], played))
            return "synth of slot " + std::to_string(s);
        if (!sameSlices(a.slices[size_t(s)], b.slices[size_t(s)]))
            return "slices of slot " + std::to_string(s);
    }
    if (a.sliceKeys != b.sliceKeys) return "sliceKeys";
    if (a.songLength != b.songLength) return "songLength";
    if (a.orders != b.orders) return "orders";
    if (a.numPatterns != b.numPatterns) return "numPatterns";
    for (size_t k = 0; k < a.patterns.size(); ++k)
        if (a.patterns[k] != b.patterns[k]) return "cell " + std::to_string(k);
    if (a.chip != b.chip) return "chip";
    if (a.chipLo != b.chipLo) return "chipLo";
    if (a.tag != b.tag) return "tag";
    return "";
}

inline Json parsed(const std::string& text) {
    Json out;
    std::string err;
    EXPECT_TRUE(parseJson(text, out, &err)) << err << " in " << text;
    return out;
}

// Keys of a message object in written order.
inline std::vector<std::string> keysOf(const std::string& message) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : parsed(message).members) keys.push_back(key);
    return keys;
}

inline void putSample(Module& song, int slot, const std::vector<int8_t>& data, int loopStart = 0,
                      int loopLength = 2) {
    SampleHdr& h = song.samples[size_t(slot)];
    h.length = int32_t(data.size());
    h.loopStart = loopStart;
    h.loopLength = loopLength;
    h.volume = 64;
    std::copy(data.begin(), data.end(), song.chip.begin() + slotAddress(slot));
}

}  // namespace vk77::test
