/*
 * Checks the band-limited step output. It tests the shape of the step table kShS, how one step
 * placed at a fraction of a sample unfolds through next(), and that overlapping steps add up to
 * the final level held in dc.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "chip/BlepOut.h"

namespace vk77 {
namespace {

TEST(BlepOut, StepTableRisesFromZeroToOneAroundItsCentre) {
    EXPECT_EQ(kShS.front(), 0.0);
    EXPECT_EQ(kShS.back(), 1.0);
    EXPECT_NEAR(kShS[1024], 0.5, 1e-12);
    const auto [lo, hi] = std::minmax_element(kShS.begin(), kShS.end());
    EXPECT_NEAR(*hi, 1.087, 0.005);
    EXPECT_NEAR(*lo, -0.087, 0.005);
    EXPECT_GT(lo, kShS.begin() + 900);  // the ripple sits near the centre, not at the ends
    EXPECT_LT(hi, kShS.begin() + 1150);
}

// Places one unit step at sub-sample offset `fraction` in a fresh BlepOut and collects `samples`
// outputs. The step must land at ring position 0 with level 1.
std::vector<double> stepResponse(double fraction, int samples) {
    BlepOut out;
    const BlepOut::Placed placed = out.step(1.0, fraction);
    EXPECT_EQ(placed.pos, 0u);
    EXPECT_EQ(placed.level, 1.0);
    std::vector<double> y;
    for (int i = 0; i < samples; ++i) y.push_back(out.next());
    return y;
}

TEST(BlepOut, StepArrivesHalfWayAfterSixteenSamplesAndSettlesExactly) {
    const std::vector<double> y = stepResponse(0.0, 48);
    EXPECT_NEAR(y[0], 0.0, 1e-3);
    EXPECT_NEAR(y[kBlepDelay], 0.5, 1e-12);
    // From kBlepTaps samples on, the step has left the ring and the output equals the new level
    // exactly.
    for (int i = kBlepTaps; i < 48; ++i) EXPECT_EQ(y[i], 1.0) << i;

    // A step that happened half a sample earlier is further along at every output sample.
    const std::vector<double> late = stepResponse(0.5, 48);
    EXPECT_NEAR(late[kBlepDelay], kShS[kBlepDelay * kBlepPhases + kBlepPhases / 2], 1e-12);
    EXPECT_GT(late[kBlepDelay], y[kBlepDelay]);
}

TEST(BlepOut, StepsAddUp) {
    BlepOut out;
    out.step(0.75, 0.3);
    out.next();
    out.step(-0.25, 0.9);
    for (int i = 0; i < kBlepTaps + 2; ++i) out.next();
    // Steps of 0.75 and -0.25 leave a held level equal to their sum, 0.5, once both have passed
    // through the ring.
    EXPECT_EQ(out.dc, 0.5);
    EXPECT_NEAR(out.next(), 0.5, 1e-15);
}

}  // namespace
}  // namespace vk77
