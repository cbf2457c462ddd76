/*
 * Checks the render tool's option parser. --pick takes four comma-separated tracks, each a
 * channel, a pair a+b, or - for none. --probe takes the song path alone.
 */
#include <gtest/gtest.h>

#include <vector>

#include "RenderOptions.h"

namespace vk77 {
namespace {

std::string parse(std::vector<const char*> args, RenderOptions& o) {
    // The parser expects a program name in front, as in a real argv.
    args.insert(args.begin(), "vk77-render");
    return parseRenderOptions(int(args.size()), args.data(), o);
}

TEST(RenderOptions, PicksGiveEachTrackItsChannels) {
    RenderOptions o;
    ASSERT_EQ(parse({"song.xm", "out.wav", "--pick", "0+4,1,-,12"}, o), "");
    ASSERT_TRUE(o.pick.has_value());
    const std::array<std::pair<int, int>, 4> want{{{0, 4}, {1, -1}, {-1, -1}, {12, -1}}};
    for (size_t t = 0; t < 4; ++t) {
        EXPECT_EQ(o.pick->tracks[t].a, want[t].first) << t;
        EXPECT_EQ(o.pick->tracks[t].b, want[t].second) << t;
    }
    // Too few or too many tracks, a non-number, a dangling +, negative channels and an empty list
    // are each refused with one message naming the value.
    for (const char* bad : {"0,1,2", "0,1,2,3,4", "a,1,2,3", "0+,1,2,3", "-1,1,2,3", "0+-2,1,2,3", ""}) {
        RenderOptions other;
        EXPECT_EQ(parse({"song.xm", "out.wav", "--pick", bad}, other),
                  std::string("bad value for --pick: ") + bad);
    }
    RenderOptions none;
    ASSERT_EQ(parse({"song.mod", "out.wav"}, none), "");
    EXPECT_FALSE(none.pick.has_value());
}

TEST(RenderOptions, ProbeTakesTheSongOnly) {
    RenderOptions o;
    ASSERT_EQ(parse({"--probe", "song.s3m"}, o), "");
    EXPECT_TRUE(o.probe);
    EXPECT_EQ(o.song, "song.s3m");
    RenderOptions two;
    EXPECT_EQ(parse({"--probe", "song.s3m", "out.wav"}, two), "--probe takes the song only");
}

}  // namespace
}  // namespace vk77
