// vk77-doc --import: a WAV file through the real document, its line after the
// snapshot, the ops after it, and the slot's bytes written out.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

#include "SoxFiles.h"
#include "WavRead.h"
#include "document/Document.h"

namespace vk77 {
namespace {

// Exit status as pclose gives it, and the tool's standard output split into lines; the command
// sends stderr to /dev/null, so only the tool's JSON lines are collected here.
struct ToolRun {
    int status = -1;
    std::vector<std::string> lines;
};

// Builds a shell command from the tool binary and the raw argument text, so callers single-quote
// any path themselves. It reads the pipe to end of file before pclose, which means the status
// belongs to the finished process.
ToolRun runDoc(const std::string& args) {
    ToolRun run;
    FILE* pipe = popen((std::string(VK77_DOC_BINARY) + " " + args + " 2>/dev/null").c_str(), "r");
    std::string out;
    char buffer[65536];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    run.status = pclose(pipe);
    std::istringstream text(out);
    // getline splits on newlines, so a final newline adds no empty line at the end.
    for (std::string line; std::getline(text, line);) run.lines.push_back(line);
    return run;
}

// The whole file as raw signed bytes; a file that cannot be opened gives an empty vector.
std::vector<int8_t> bytesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(DocImport, ConvertsTheFileThenRunsTheOpsAndWritesTheSlot) {
    const test::SoxFiles files("vk77-doc-import");
    // A one-second 300 Hz tone at 44.1 kHz, 16-bit, with the channel copied to two outputs; the
    // file's name holds a space and its stem is the sample name the import reports.
    const std::string wav = files.make("snare hit.wav", "-n -r 44100", "-b 16 -e signed-integer",
                                       "synth 1 sine 300 vol 0.3 remix 1 1");
    ASSERT_FALSE(wav.empty());
    // Slices slot 2 into four equal parts and then undoes it, so the last line must show the slot
    // with no slices again.
    std::ofstream(files.path("ops.json"))
        << R"([{"type":"slice","slot":2,"action":"equal","count":4},{"type":"undo"}])";
    // The period, gain and normalise flags match the SampleImport settings used for the in-process
    // run below.
    const ToolRun run =
        runDoc("--import '" + wav + "' --slot 2 --period 428 --clean --gain -6 --normalize --sample-out 2 '" +
               files.path("slot2.raw") + "' '" + files.path("ops.json") + "'");
    ASSERT_EQ(run.status, 0);
    // One line each: the snapshot at rev 0, the import at rev 1, the slice and the undo.
    ASSERT_EQ(run.lines.size(), 4u);
    EXPECT_EQ(run.lines[0].rfind(R"({"rev":0,)", 0), 0u);
    EXPECT_EQ(
        run.lines[1].rfind(
            R"({"rev":1,"info":{"op":"import","seconds":1.000,"kept":1.000,"cut":false,"fitsAt":"B-3"},)"
            R"("samples":[{"slot":2,"name":"snare hit","length":8288,)",
            0),
        0u);
    // An equal four-way slice of the 8,288-byte sample places its starts 2,048 apart.
    EXPECT_NE(run.lines[2].find(R"("starts":[0,2048,4096,6144])"), std::string::npos);
    EXPECT_NE(run.lines[3].find(R"("starts":[])"), std::string::npos);

    // The same conversion in this process gives the same bytes.
    WavAudio audio;
    ASSERT_EQ(readWavMono(wav, audio), "");
    SampleImport settings;
    settings.period = 428;
    settings.cartridge = false;
    settings.gainDb = -6.0;
    settings.normalize = true;
    Document doc;
    ASSERT_EQ(doc.importSample(2, audio.samples.data(), int64_t(audio.samples.size()), audio.rate, settings,
                               "snare hit", nullptr),
              "");
    const auto first = doc.song.chip.begin() + slotAddress(1);
    const std::vector<int8_t> raw = bytesOf(files.path("slot2.raw"));
    // The bytes written by --sample-out must match the first 8,288 chip bytes of the slot after
    // the same import done here.
    EXPECT_EQ(raw, std::vector<int8_t>(first, first + 8288));
    // Full scale is 127, and 127 × 10^(-6/20) ≈ 63.6, so a tolerance of 2 allows for rounding.
    EXPECT_NEAR(*std::max_element(raw.begin(), raw.end()), 64, 2);  // normalised, then 6 dB down
}

TEST(DocImport, RefusalsAndUnreadableFiles) {
    const test::SoxFiles files("vk77-doc-refuse");
    const std::string wav =
        files.make("a.wav", "-n -r 8000", "-b 16 -e signed-integer", "synth 0.1 sine 300");
    ASSERT_FALSE(wav.empty());
    std::ofstream(files.path("none.json")) << "[]";
    const std::string ops = " '" + files.path("none.json") + "'";

    // Slot 32 is out of range. The tool still exits with 0 and reports the refusal as a JSON line
    // after the snapshot.
    const ToolRun badSlot = runDoc("--import '" + wav + "' --slot 32" + ops);
    EXPECT_EQ(badSlot.status, 0);
    ASSERT_EQ(badSlot.lines.size(), 2u);
    EXPECT_EQ(badSlot.lines[1], R"({"error":"bad slot"})");

    std::filesystem::resize_file(wav, 44);  // the header alone: no frames
    // With no frames the import fails as an empty sample, and that too is a line and not an exit
    // status.
    const ToolRun empty = runDoc("--import '" + wav + "' --slot 1" + ops);
    ASSERT_EQ(empty.lines.size(), 2u);
    EXPECT_EQ(empty.lines[1], R"({"error":"empty sample"})");

    std::ofstream(files.path("text.wav")) << "not audio";
    // A file that cannot be read as WAV stops the tool with a nonzero status before it writes
    // anything, not even the snapshot.
    const ToolRun text = runDoc("--import '" + files.path("text.wav") + "' --slot 1" + ops);
    EXPECT_NE(text.status, 0);
    EXPECT_TRUE(text.lines.empty());
    // A slot that is not a number also makes the process fail.
    EXPECT_NE(runDoc("--import '" + wav + "' --slot x" + ops).status, 0);
}

}  // namespace
}  // namespace vk77
