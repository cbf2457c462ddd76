/*
 * Checks the meter messages. The playhead is written in a fixed key order with bpm to three
 * decimals and NaN as 0.000. Peaks are clamped to 0..99, with NaN as 0, and written to four
 * decimals. Scope bytes go out as base64, which pads one- and two-byte tails with '='.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "document/MeterMessages.h"

namespace vk77 {
namespace {

TEST(MeterMessages, PlayheadKeysInOrderWithBpmToThreeDecimals) {
    Meters m;
    m.playing = true;
    m.pos = 3;
    m.pattern = 7;
    m.row = 12;
    m.tick = 2;
    m.speed = 5;
    m.patternSync = true;
    m.selected = 7;
    m.queued = -1;
    m.slice = 4;
    m.sliceHits = 9;
    m.bpm = 137.25;
    m.lpb = 8;
    EXPECT_EQ(
        playheadJson(m),
        "{\"playing\":true,\"pos\":3,\"pattern\":7,\"row\":12,\"tick\":2,\"speed\":5,\"patternSync\":true,"
        "\"selected\":7,\"queued\":-1,\"slice\":4,\"sliceHits\":9,\"bpm\":137.250,\"lpb\":8}");
    m.bpm = std::nan("");
    EXPECT_NE(playheadJson(m).find("\"bpm\":0.000,"), std::string::npos);
}

TEST(MeterMessages, PeaksAreClampedAndScopesSentAsBase64) {
    Meters m;
    m.peaks = {0.5f, 150.0f, -0.25f, std::nanf("")};
    m.scope[0][0] = -1;  // 0xff
    m.scope[3][127] = 127;
    const std::string json = scopeJson(m);
    EXPECT_EQ(json.substr(0, 50), "{\"peak\":[0.5000,99.0000,0.0000,0.0000],\"scope\":\"/w");
    // 48 characters come before the data, then 684 base64 characters (171 groups of four for 512
    // bytes), then the closing quote and brace.
    EXPECT_EQ(json.size(), 50 - 2 + 684 + 2u);           // 512 bytes as 684 base64 characters
    EXPECT_EQ(json.substr(json.size() - 6), "AH8=\"}");  // the last two bytes, 0 and 127
}

TEST(MeterMessages, Base64PadsShortTails) {
    const uint8_t text[] = {'M', 'a', 'n'};
    EXPECT_EQ(base64(text, 3), "TWFu");
    EXPECT_EQ(base64(text, 2), "TWE=");
    EXPECT_EQ(base64(text, 1), "TQ==");
    EXPECT_EQ(hostBeatText(12.5), "12.500000");
}

}  // namespace
}  // namespace vk77
