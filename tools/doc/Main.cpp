// vk77-doc: runs panel commands through the real document and prints what the
// panel would receive, one JSON message per line: the snapshot, then the
// delta of an --import when one is given, then for each op its delta, {} when
// it changed nothing, or {"error":message}; then, with --snapshot-after, the
// snapshot that a page opening on the edited song would receive, and a line of
// waveform peaks for each --peaks. --import-synth runs an instrument import
// instead of --import. --sample-out writes a slot's 8-bit bytes once the ops
// have run, --song-out the song blob the plug-in's saved state would hold.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "WavRead.h"
#include "document/Document.h"
#include "formats/SongBlob.h"
#include "json/Json.h"

namespace {

constexpr const char* kUsage =
    "usage: vk77-doc [--song FILE] [--import FILE.wav --slot N [--period P] [--clean]\n"
    "                [--gain DB] [--normalize]] [--import-synth FILE --slot N [--index I]]\n"
    "                [--sample-out N FILE.raw]... [--song-out BLOB] [--snapshot-after]\n"
    "                [--peaks N BUCKETS FROM TO]... [OPS.json]\n"
    "Reads a JSON array of ops from OPS.json, or from stdin when it is absent or \"-\",\n"
    "and runs them on the default song or on FILE (a MOD file or a song blob). Prints\n"
    "the snapshot, then one line per op: its delta, {} when it changed nothing, or\n"
    "{\"error\":message}.\n"
    "--import converts a WAV file into slot N before the ops (period 214 and cartridge\n"
    "mode unless told otherwise) and prints its line after the snapshot.\n"
    "--import-synth imports the instruments of an AHX or HivelyTracker FILE into\n"
    "slot N and the free slots after it (only instrument I with --index) before\n"
    "the ops, printing its line after the snapshot; OPS.json is then optional.\n"
    "--sample-out writes the 8-bit bytes of slot N to FILE.raw after the ops.\n"
    "--song-out writes the song blob, as the plug-in's saved state holds it, to BLOB.\n"
    "With --snapshot-after, the snapshot of the song after the last op follows.\n"
    "--peaks prints the waveform peaks of slot N that the page would receive for\n"
    "BUCKETS buckets over bytes FROM to TO, after the ops (and the snapshot).\n";

struct Import {
    std::string path;
    std::string synthPath;  // an instrument file in place of the WAV file
    int slot = 0;
    int index = 0;
    vk77::SampleImport settings;
};

struct SampleOut {
    int slot = 0;
    std::string path;
};

struct PeaksAsk {
    int slot = 0;
    int buckets = 0;
    double from = 0;
    double to = 0;
};

bool readAll(const std::string& path, std::string& out) {
    if (path.empty() || path == "-") {
        out.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
        return true;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

// Each element's own text, so every op reaches handleOp exactly as written.
bool splitOps(std::string_view text, std::vector<std::string>& ops, std::string& err) {
    vk77::Json whole;
    if (!vk77::parseJson(text, whole, &err)) return false;
    if (whole.kind != vk77::Json::Array) {
        err = "expected an array of ops";
        return false;
    }
    vk77::detail::JsonParser walk;
    walk.cursor = text.data();
    walk.end = text.data() + text.size();
    walk.skipSpace();
    ++walk.cursor;  // past '['
    for (size_t k = 0; k < whole.items.size(); ++k) {
        walk.skipSpace();
        const char* start = walk.cursor;
        vk77::Json item;
        walk.value(item, 1);
        ops.emplace_back(start, walk.cursor);
        walk.skipSpace();
        ++walk.cursor;  // past ',' or ']'
    }
    return true;
}

std::string loadSong(const std::string& path, vk77::Document& doc) {
    std::string bytes;
    if (!readAll(path, bytes)) return "cannot read " + path;
    const std::string err = doc.loadState(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    return err.empty() ? "" : path + ": " + err;
}

void print(const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
}

void printResult(const std::string& err, const std::string& delta) {
    if (!err.empty())
        print("{\"error\":" + vk77::jsonStr(err) + "}");
    else
        print(delta.empty() ? "{}" : delta);
}

// As the plug-in names an imported sample: the file name without its extension.
std::string importSample(const Import& import, const vk77::WavAudio& audio, vk77::Document& doc,
                         std::string& delta) {
    const std::string name = std::filesystem::path(import.path).stem().string();
    return doc.importSample(import.slot, audio.samples.data(), int64_t(audio.samples.size()), audio.rate,
                            import.settings, name, &delta);
}

std::string importSynth(const Import& import, vk77::Document& doc, std::string& delta) {
    std::string bytes;
    if (!readAll(import.synthPath, bytes)) return "cannot read " + import.synthPath;
    return doc.importSynth(import.slot, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                           import.index, &delta);
}

std::string writeBlob(const std::string& path, const vk77::Document& doc) {
    const std::vector<uint8_t> blob = vk77::songBlob(doc.song);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(blob.data()), std::streamsize(blob.size()));
    return out ? "" : "cannot write " + path;
}

std::string writeSample(const SampleOut& out, const vk77::Document& doc) {
    if (out.slot < 1 || out.slot > vk77::kSlots) return "--sample-out: bad slot";
    const auto first = doc.song.chip.begin() + vk77::slotAddress(out.slot - 1);
    const std::vector<int8_t> bytes(first, first + doc.song.samples[size_t(out.slot - 1)].length);
    std::ofstream file(out.path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return file ? "" : "cannot write " + out.path;
}

bool readInt(const char* text, int& value) {
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (end == text || *end != 0 || v < -1000000 || v > 1000000) return false;
    value = int(v);
    return true;
}

bool readDouble(const char* text, double& value) {
    char* end = nullptr;
    value = std::strtod(text, &end);
    return end != text && *end == 0 && std::isfinite(value);
}

}  // namespace

int main(int argc, char** argv) {
    std::string songPath, opsPath, blobPath;
    bool snapshotAfter = false;
    Import import;
    std::vector<SampleOut> outputs;
    std::vector<PeaksAsk> peaks;
    for (int k = 1; k < argc; ++k) {
        const std::string_view arg = argv[k];
        const bool hasValue = k + 1 < argc;
        bool ok = true;
        if (arg == "--song" && hasValue) {
            songPath = argv[++k];
        } else if (arg == "--import" && hasValue) {
            import.path = argv[++k];
        } else if (arg == "--import-synth" && hasValue) {
            import.synthPath = argv[++k];
        } else if (arg == "--index" && hasValue) {
            ok = readInt(argv[++k], import.index);
        } else if (arg == "--song-out" && hasValue) {
            blobPath = argv[++k];
        } else if (arg == "--slot" && hasValue) {
            ok = readInt(argv[++k], import.slot);
        } else if (arg == "--period" && hasValue) {
            ok = readInt(argv[++k], import.settings.period);
        } else if (arg == "--gain" && hasValue) {
            ok = readDouble(argv[++k], import.settings.gainDb);
        } else if (arg == "--clean") {
            import.settings.cartridge = false;
        } else if (arg == "--normalize") {
            import.settings.normalize = true;
        } else if (arg == "--sample-out" && k + 2 < argc) {
            SampleOut out;
            ok = readInt(argv[++k], out.slot);
            out.path = argv[++k];
            outputs.push_back(out);
        } else if (arg == "--peaks" && k + 4 < argc) {
            PeaksAsk ask;
            ok = readInt(argv[k + 1], ask.slot) && readInt(argv[k + 2], ask.buckets) &&
                 readDouble(argv[k + 3], ask.from) && readDouble(argv[k + 4], ask.to);
            k += 4;
            peaks.push_back(ask);
        } else if (arg == "--snapshot-after") {
            snapshotAfter = true;
        } else if (arg == "-h" || arg == "--help") {
            std::cout << kUsage;
            return 0;
        } else if (opsPath.empty() && (arg == "-" || !arg.starts_with("-"))) {
            opsPath = arg;
        } else {
            ok = false;
        }
        if (!ok) {
            std::cerr << kUsage;
            return 2;
        }
    }
    vk77::Document doc;
    if (!songPath.empty()) {
        if (const std::string err = loadSong(songPath, doc); !err.empty()) {
            std::cerr << "vk77-doc: " << err << "\n";
            return 1;
        }
    }
    std::string text = "[]", err;
    std::vector<std::string> ops;
    const bool opsGiven = !opsPath.empty() || import.synthPath.empty();
    if (opsGiven && !readAll(opsPath, text)) {
        std::cerr << "vk77-doc: cannot read " << opsPath << "\n";
        return 1;
    }
    if (!splitOps(text, ops, err)) {
        std::cerr << "vk77-doc: ops: " << err << "\n";
        return 1;
    }
    vk77::WavAudio audio;
    if (!import.path.empty()) {
        if (const std::string fault = vk77::readWavMono(import.path, audio); !fault.empty()) {
            std::cerr << "vk77-doc: " << import.path << ": " << fault << "\n";
            return 1;
        }
    }
    print(doc.snapshotJson());
    std::string delta;
    if (!import.path.empty()) printResult(importSample(import, audio, doc, delta), delta);
    if (!import.synthPath.empty()) printResult(importSynth(import, doc, delta), delta);
    for (const std::string& op : ops) printResult(doc.handleOp(op, &delta), delta);
    if (snapshotAfter) print(doc.snapshotJson());
    for (const PeaksAsk& ask : peaks) print(doc.samplePeaksJson(ask.slot, ask.buckets, ask.from, ask.to));
    for (const SampleOut& out : outputs) {
        if (const std::string fault = writeSample(out, doc); !fault.empty()) {
            std::cerr << "vk77-doc: " << fault << "\n";
            return 1;
        }
    }
    if (!blobPath.empty()) {
        if (const std::string fault = writeBlob(blobPath, doc); !fault.empty()) {
            std::cerr << "vk77-doc: " << fault << "\n";
            return 1;
        }
    }
    return 0;
}
