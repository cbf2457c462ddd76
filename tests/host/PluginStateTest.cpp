/*
 * Checks that the plug-in's saved state carries the whole song and its parameters, and how a
 * restore handles bad parameters and damaged data. States are either saved by the host or built by
 * hand: stateXml puts a song blob, in base64, in front of any parameter elements, and wrapped adds
 * the binary header around that XML. After each run the test reads the host's output and also a
 * log file that the plug-in writes in the system's temporary directory.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "HostRun.h"
#include "TestSong.h"
#include "document/MeterMessages.h"
#include "formats/SongBlob.h"

namespace vk77::test {
namespace {

// A file that cannot be opened yields an empty string.
std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

std::string asText(const std::vector<uint8_t>& bytes) {
    return {bytes.begin(), bytes.end()};
}

// The plug-in's own state format: magic, length, XML text, a zero byte.
std::string wrapped(const std::string& xml) {
    // Eight header bytes: the magic, then the length, each stored lowest byte first.
    std::string out(8, '\0');
    // The length counts the closing zero byte, so a 10-byte XML text is stored with length 11.
    const uint32_t magic = 0x21324356, length = uint32_t(xml.size() + 1);
    for (int i = 0; i < 4; ++i) {
        out[size_t(i)] = char(magic >> (8 * i));
        out[size_t(4 + i)] = char(length >> (8 * i));
    }
    return out + xml + '\0';
}

// params is pasted in unchanged after the Song element, so a caller can add parameter elements or
// pass an empty string.
std::string stateXml(const std::string& songBytes, const std::string& params) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Velkor77State stateVersion=\"1\" "
           "engineVersion=\"801\">"
           "<Song>" +
           base64(reinterpret_cast<const uint8_t*>(songBytes.data()), songBytes.size()) + "</Song>" + params +
           "</Velkor77State>";
}

// The log is read whole and searched for a line, so a check passes if that line appears anywhere
// in it.
std::string hostLog() {
    return readBytes(
        (std::filesystem::temp_directory_path() / "QuorvaneAudioWorks_Velkor77" / "host.log").string());
}

TEST(PluginState, SaveAndRestoreKeepTheWholeSong) {
    const Module song = richSong();
    const std::string blob = asText(songBlob(song));
    // The song is written as a blob, which keeps what a MOD image cannot hold. Both the song saved
    // straight after loading and the one saved after a state round trip must match that blob.
    const std::string songFile = writeSongFile(song, tempPath("rich.bin"), true);
    const std::string state = tempPath("rich-state.bin"), out1 = tempPath("rich-1.bin"),
                      out2 = tempPath("rich-2.bin");
    auto r = runHost("--info '" + bundlePath() + "' --song '" + songFile + "' --state-out '" + state +
                     "' --song-out '" + out1 + "'");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(readBytes(out1), blob);
    r = runHost("--info '" + bundlePath() + "' --state-in '" + state + "' --song-out '" + out2 + "'");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(readBytes(out2), blob);
}

TEST(PluginState, ParametersAreRestoredByIdAndBadOnesDroppedAndLogged) {
    const std::string songBytes = asText(songBlob(loopedSong()));
    const std::string file = tempPath("params-state.bin");
    // One valid parameter, one out of range, one with an unknown ID, and one whose value is not
    // finite.
    writeBytes(file, wrapped(stateXml(songBytes,
                                      "<Velkor77><PARAM id=\"/Velkor77/Sync/LPB\" value=\"7\"/>"
                                      "<PARAM id=\"/Velkor77/Sync/Start_Bar\" value=\"5000\"/>"
                                      "<PARAM id=\"/Velkor77/Nope\" value=\"1\"/>"
                                      "<PARAM id=\"/Velkor77/Board/Model\" value=\"inf\"/></Velkor77>")));
    const auto r = runHost("--info '" + bundlePath() + "' --plugin-state '" + file + "'");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    // The host learns the two new values; nothing reads as a user's edit.
    for (const char* line :
         {"value /Velkor77/Sync/LPB 7", "value /Velkor77/Sync/Start_Bar 999",
          "value /Velkor77/Board/Model A500", "the restore announced 2 parameter values and 0 gestures"})
        EXPECT_NE(r.output.find(line), std::string::npos) << line;
    // Start_Bar's 5000 is clamped to 999 rather than dropped, so it counts among the two
    // parameters restored. Only the unknown ID and the non-finite value are listed as dropped, and
    // Model keeps A500.
    EXPECT_NE(
        hostLog().find("[STATE] restored v1 state (engine 801): 2 params by ID, song " +
                       std::to_string(songBytes.size()) +
                       " bytes; dropped: PARAM /Velkor77/Nope, PARAM /Velkor77/Board/Model (non-finite)"),
        std::string::npos);
}

// A damaged state changes nothing: the song from before stays, and so do
// the parameters; the log says why.
TEST(PluginState, DamagedStatesLeaveSongAndParametersAlone) {
    const std::string goodSong = writeSongFile(loopedSong(), tempPath("good.mod"));
    const std::string original = asText(songBlob(loopedSong()));
    std::string lyingChunk = asText(songBlob(richSong()));
    lyingChunk[lyingChunk.size() - 10] = char(0x7f);  // the last chunk claims more than there is
    std::string futureSlices = asText(songBlob(richSong()));
    // The two bytes just before the slice tag are read lowest first as the chunk's length.
    // Stepping back that many bytes again from the length field reaches the version byte. For
    // example, with the tag at offset 500 and a length of 40, the byte set to 2 is at 456.
    const size_t sliceTag = futureSlices.find("VK77SLC1");
    const uint32_t sliceLength = uint8_t(futureSlices[sliceTag - 4]) | uint8_t(futureSlices[sliceTag - 3])
                                                                           << 8;
    futureSlices[sliceTag - 4 - sliceLength] = 2;  // the chunk's version byte
    // This state holds richSong, which differs from the loopedSong loaded in each case, so any
    // damaged state that did load would change the saved song.
    const std::string goodState = wrapped(stateXml(asText(songBlob(richSong())), ""));
    const struct {
        const char* name;
        std::string bytes;
        std::string logged;
    } cases[] = {
        {"truncated", goodState.substr(0, 6), "[STATE] ignored: not a Velkor '77 state (6 bytes)"},
        {"wrong magic", "XXXX" + goodState.substr(4), "[STATE] ignored: not a Velkor '77 state ("},
        {"wrong root", wrapped("<Other/>"), "[STATE] ignored: not a Velkor '77 state ("},
        {"lying chunk", wrapped(stateXml(lyingChunk, "")),
         "song NOT loaded (damaged Velkor '77 state), current song kept"},
        {"future slices", wrapped(stateXml(futureSlices, "")),
         "song NOT loaded (Velkor '77 state from a newer version), current song kept"},
        {"not a song", wrapped(stateXml("just some bytes", "")), "), current song kept"},
    };
    // Each case loads loopedSong as a MOD file, leaving LPB at 4, and then restores the damaged
    // state. The song saved afterwards must still equal loopedSong's blob, LPB must still read 4,
    // and the log must give the reason.
    for (const auto& c : cases) {
        const std::string file = tempPath("damaged.bin"), out = tempPath("damaged-song.bin");
        writeBytes(file, c.bytes);
        const auto r = runHost("--info '" + bundlePath() + "' --song '" + goodSong + "' --plugin-state '" +
                               file + "' --song-out '" + out + "'");
        ASSERT_EQ(r.exitCode, 0) << c.name << "\n" << r.output;
        EXPECT_EQ(readBytes(out), original) << c.name;
        EXPECT_NE(r.output.find("value /Velkor77/Sync/LPB 4"), std::string::npos) << c.name;
        EXPECT_NE(hostLog().find(c.logged), std::string::npos) << c.name << ": " << c.logged;
    }
}

}  // namespace
}  // namespace vk77::test
