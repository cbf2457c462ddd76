// vk77-doc: runs panel commands through the real document and prints what the
// panel would receive, one JSON message per line: the snapshot, then for each
// op its delta, {} when it changed nothing, or {"error":message}; then, with
// --snapshot-after, the snapshot that a page opening on the edited song would
// receive. --import-synth runs an instrument import first and prints its delta;
// --song-out writes the song blob the plug-in's saved state would hold.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "document/Document.h"
#include "formats/SongBlob.h"
#include "json/Json.h"

namespace {

constexpr const char* kUsage =
    "usage: vk77-doc [--song FILE] [--import-synth FILE --slot N [--index I]]\n"
    "                [--snapshot-after] [--song-out BLOB] [OPS.json]\n"
    "Reads a JSON array of ops from OPS.json, or from stdin when it is absent or \"-\",\n"
    "and runs them on the default song or on FILE (a MOD file or a song blob).\n"
    "Prints the snapshot, then one line per op: its delta, {} when it changed\n"
    "nothing, or {\"error\":message}.\n"
    "--import-synth imports the instruments of an AHX or HivelyTracker FILE into\n"
    "slot N and the free slots after it (only instrument I with --index) before\n"
    "the ops, printing its delta or error after the snapshot; OPS.json is then optional.\n"
    "With --snapshot-after, the snapshot of the song after the last op follows.\n"
    "--song-out writes the song blob, as the plug-in's saved state holds it, to BLOB.\n";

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

// A delta, {} when nothing changed, or the error, one line.
void printResult(const std::string& err, const std::string& delta) {
    if (!err.empty())
        print("{\"error\":" + vk77::jsonStr(err) + "}");
    else
        print(delta.empty() ? "{}" : delta);
}

struct SynthImport {
    std::string path;
    int slot = 0;
    int index = 0;
};

bool importSynth(const SynthImport& import, vk77::Document& doc) {
    std::string bytes;
    if (!readAll(import.path, bytes)) {
        std::cerr << "vk77-doc: cannot read " << import.path << "\n";
        return false;
    }
    std::string delta;
    const std::string err = doc.importSynth(import.slot, reinterpret_cast<const uint8_t*>(bytes.data()),
                                            bytes.size(), import.index, &delta);
    printResult(err, delta);
    return true;
}

bool writeBlob(const std::string& path, const vk77::Document& doc) {
    const std::vector<uint8_t> blob = vk77::songBlob(doc.song);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(blob.data()), std::streamsize(blob.size()));
    return bool(out);
}

}  // namespace

int main(int argc, char** argv) {
    std::string songPath, opsPath, blobPath;
    SynthImport import;
    bool snapshotAfter = false;
    for (int k = 1; k < argc; ++k) {
        const std::string_view arg = argv[k];
        if (arg == "--song" && k + 1 < argc) {
            songPath = argv[++k];
        } else if (arg == "--import-synth" && k + 1 < argc) {
            import.path = argv[++k];
        } else if (arg == "--slot" && k + 1 < argc) {
            import.slot = std::atoi(argv[++k]);
        } else if (arg == "--index" && k + 1 < argc) {
            import.index = std::atoi(argv[++k]);
        } else if (arg == "--song-out" && k + 1 < argc) {
            blobPath = argv[++k];
        } else if (arg == "--snapshot-after") {
            snapshotAfter = true;
        } else if (arg == "-h" || arg == "--help") {
            std::cout << kUsage;
            return 0;
        } else if (opsPath.empty() && (arg == "-" || !arg.starts_with("-"))) {
            opsPath = arg;
        } else {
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
    const bool opsGiven = !opsPath.empty() || import.path.empty();
    if (opsGiven && !readAll(opsPath, text)) {
        std::cerr << "vk77-doc: cannot read " << opsPath << "\n";
        return 1;
    }
    if (!splitOps(text, ops, err)) {
        std::cerr << "vk77-doc: ops: " << err << "\n";
        return 1;
    }
    print(doc.snapshotJson());
    if (!import.path.empty() && !importSynth(import, doc)) return 1;
    std::string delta;
    for (const std::string& op : ops) {
        err = doc.handleOp(op, &delta);
        printResult(err, delta);
    }
    if (snapshotAfter) print(doc.snapshotJson());
    if (!blobPath.empty() && !writeBlob(blobPath, doc)) {
        std::cerr << "vk77-doc: cannot write " << blobPath << "\n";
        return 1;
    }
    return 0;
}
