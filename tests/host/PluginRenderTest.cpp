/*
 * Runs the host program against the built plug-in bundle and checks what it produces: WAV files of
 * the requested length and channel count, a saved state that survives a reload unchanged, and the
 * error message for each kind of malformed command line. Each test builds a command line for
 * runHost, then checks the exit code, the captured output and the files the run wrote.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "HostRun.h"

namespace vk77::test {
namespace {

TEST(PluginRender, WritesTheRequestedLengthOfTheMainBus) {
    const std::string wav = tempPath("render-main.wav");
    // 0.5 s at 44,100 Hz is 22,050 frames, which is not a whole number of 100-sample blocks, so
    // the expected size also shows that the final short block is written.
    const auto r =
        runHost("--render '" + wav + "' '" + bundlePath() + "' --seconds 0.5 --rate 44100 --block 100");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    int channels = 0, rate = 0;
    const auto samples = readFloatWav(wav, channels, rate);
    EXPECT_EQ(channels, 2);
    EXPECT_EQ(rate, 44100);
    // readFloatWav returns the samples of all channels together, so the count is frames times
    // channels: 22,050 × 2.
    EXPECT_EQ(samples.size(), 22050u * 2);
}

TEST(PluginRender, AllBusesGiveEightChannels) {
    const std::string wav = tempPath("render-all.wav");
    // Without --rate the run uses 48,000 Hz: 0.1 s gives the 4,800 frames expected below, each
    // with eight channels.
    const auto r = runHost("--render '" + wav + "' '" + bundlePath() + "' --seconds 0.1 --all-buses");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    int channels = 0, rate = 0;
    EXPECT_EQ(readFloatWav(wav, channels, rate).size(), 4800u * 8);
    EXPECT_EQ(channels, 8);
}

TEST(PluginRender, StateRoundTripKeepsAParameterSetInPlainUnits) {
    const std::string first = tempPath("state-1.bin"), second = tempPath("state-2.bin");
    const std::string wav = tempPath("render-state.wav");
    // Two parameters are named by their full path and one by a shorter path. Model is given by
    // name and Mode by number; Mode's 2 is printed back as FREE.
    auto r = runHost("--render '" + wav + "' '" + bundlePath() +
                     "' --seconds 0.05 --param /Velkor77/Sync/LPB=7 --param Board/Model=A1200 --param "
                     "/Velkor77/Sync/Mode=2 --state-out '" +
                     first + "'");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    // The second run only loads the first state and saves it again.
    r = runHost("--info '" + bundlePath() + "' --state-in '" + first + "' --state-out '" + second + "'");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    // Start_Bar is never set, so its line checks that an untouched parameter keeps its default of
    // 1 through the round trip.
    for (const char* line : {"value /Velkor77/Sync/LPB 7", "value /Velkor77/Board/Model A1200",
                             "value /Velkor77/Sync/Mode FREE", "value /Velkor77/Sync/Start_Bar 1"})
        EXPECT_NE(r.output.find(line), std::string::npos) << line << "\n" << r.output;
    std::ifstream a(first, std::ios::binary), b(second, std::ios::binary);
    const std::string sa((std::istreambuf_iterator<char>(a)), {}),
        sb((std::istreambuf_iterator<char>(b)), {});
    // The two saved states must match byte for byte, not just in the values printed.
    EXPECT_EQ(sa, sb);
}

TEST(PluginRender, RefusesBadArguments) {
    const struct {
        std::string args;
        std::string message;
    } cases[] = {
        {"--render /tmp/x.wav /no/such.vst3", "no such bundle"},
        {"--render /tmp/x.wav '" + bundlePath() + "' --param Nope=1", "no parameter Nope"},
        {"--render /tmp/x.wav '" + bundlePath() + "' --param Sync/LPB=99", "is not one of"},
        {"--render /tmp/x.wav '" + bundlePath() + "' --block 0", "out of range"},
        {"--info", "exactly one plug-in bundle"},
        {"--editor '" + bundlePath() + "' --type ''", "--type needs some text to type"},
        {"--editor '" + bundlePath() + "' --key Nope", "--key does not know 'Nope'"},
        {"--editor '" + bundlePath() + "' --key ctrl+F13", "--key does not know 'ctrl+F13'"},
        {"--editor '" + bundlePath() + "' --key c", "--key does not know 'c'"},
        {"--editor '" + bundlePath() + "' --key ctrl+cc", "--key does not know 'ctrl+cc'"},
        {"--editor '" + bundlePath() + "' --click 12", "--click needs X,Y, not '12'"},
        {"--editor '" + bundlePath() + "' --click 12,-3", "--click needs X,Y, not '12,-3'"},
        {"--editor '" + bundlePath() + "' --click 1,2,3", "--click needs X,Y, not '1,2,3'"},
    };
    // Every bad command line must end with a nonzero exit code and print its own message somewhere
    // in the output.
    for (const auto& c : cases) {
        const auto r = runHost(c.args);
        EXPECT_NE(r.exitCode, 0) << c.args;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << c.args << "\n" << r.output;
    }
}

}  // namespace
}  // namespace vk77::test
