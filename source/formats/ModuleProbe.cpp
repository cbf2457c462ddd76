#include "formats/ModuleProbe.h"

#include "formats/ForeignSong.h"
#include "formats/ModFormat.h"
#include "json/Json.h"

namespace vk77 {

namespace {

void startCounts(ModProbe& probe) {
    const size_t channels = size_t(std::max(probe.channels, 0));
    probe.notes.assign(channels, 0);
    probe.busyRows.assign(channels, 0);
    probe.conflicts.assign(channels, std::vector<int>(channels, 0));
}

// Counts one row, given which of its channels are busy.
void countRow(const std::vector<int>& busy, ModProbe& probe) {
    for (const int i : busy) {
        ++probe.busyRows[size_t(i)];
        for (const int j : busy)
            if (i != j) ++probe.conflicts[size_t(i)][size_t(j)];
    }
}

void probeForeign(const FSong& song, ModProbe& probe) {
    probe.error = song.error;
    probe.tag = song.format;
    probe.tracker = song.tracker;
    probe.channels = song.channels;
    probe.patternCount = probe.storedPatterns = int(song.patterns.size());
    probe.name = song.name;
    if (!probe.error.empty()) return;  // a refused header's counts mean nothing
    for (const int entry : song.orders)
        if (entry >= 0 && entry < probe.patternCount) ++probe.songLength;
    startCounts(probe);
    std::vector<int> busy;
    for (const FPattern& p : song.patterns) {
        for (int row = 0; row < p.rows; ++row) {
            busy.clear();
            for (int c = 0; c < song.channels; ++c) {
                const FCell& cell = p.cells[size_t(row) * size_t(song.channels) + size_t(c)];
                if (cell.note >= 1 && cell.note <= kForeignNotes) ++probe.notes[size_t(c)];
                if (!cell.empty()) busy.push_back(c);
            }
            countRow(busy, probe);
        }
    }
}

void probeMod(const uint8_t* data, size_t size, ModProbe& probe) {
    static_cast<ModLayout&>(probe) = modLayout(data, size);
    if (!probe.error.empty()) return;
    for (size_t k = 0; k < modfile::kNameBytes && data[k] != 0; ++k)
        probe.name += data[k] < 32 || data[k] > 126 ? ' ' : char(data[k]);
    probe.songLength = data[modfile::kSongLengthOffset];
    startCounts(probe);
    std::vector<int> busy;
    for (int p = 0; p < probe.patternCount; ++p) {
        for (int row = 0; row < kRows; ++row) {
            busy.clear();
            for (int c = 0; c < probe.channels; ++c) {
                const Note n = modfile::unpackCell(data + modCellOffset(probe, p, row, c));
                if (n.period != 0) ++probe.notes[size_t(c)];
                if (n != Note{}) busy.push_back(c);
            }
            countRow(busy, probe);
        }
    }
}

std::string intList(const std::vector<int>& values) {
    std::string out = "[";
    for (size_t k = 0; k < values.size(); ++k) {
        if (k > 0) out += ',';
        out += std::to_string(values[k]);
    }
    return out + "]";
}

}  // namespace

ModProbe probeModule(const uint8_t* data, size_t size) {
    ModProbe probe;
    probe.foreign = !foreignFormat(data, size).empty();
    if (probe.foreign)
        probeForeign(readForeign(data, size), probe);
    else
        probeMod(data, size, probe);
    return probe;
}

std::string probeJson(const ModProbe& probe) {
    if (!probe.error.empty()) return "{\"ok\":false,\"error\":" + jsonStr(probe.error) + "}";
    const bool needsPicker = probe.foreign ? probe.channels >= 5 : probe.channels != kTracks;
    std::string conflicts;
    for (size_t i = 0; i < probe.conflicts.size(); ++i) {
        if (i > 0) conflicts += ',';
        conflicts += intList(probe.conflicts[i]);
    }
    return "{\"ok\":true,\"name\":" + jsonStr(probe.name) + ",\"format\":" + jsonStr(probe.tag) +
           ",\"tracker\":" + jsonStr(probe.tracker) + ",\"channels\":" + std::to_string(probe.channels) +
           ",\"patterns\":" + std::to_string(probe.patternCount) +
           ",\"songLength\":" + std::to_string(probe.songLength) +
           ",\"needsPicker\":" + (needsPicker ? "true" : "false") + ",\"notes\":" + intList(probe.notes) +
           ",\"busyRows\":" + intList(probe.busyRows) + ",\"conflicts\":[" + conflicts + "]}";
}

}  // namespace vk77
