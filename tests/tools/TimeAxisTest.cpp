// The marks under a picture: round times, spaced for their labels, in the form the sound's
// length calls for.

#include "TimeAxis.h"

#include <gtest/gtest.h>

using namespace tessaril;

namespace {

struct AxisCase {
    std::string name;
    double seconds;
    int pixels;
    // Expected distance between neighbouring marks, in seconds.
    double step;
    std::string lastLabel;
    bool roomForLabels = true;  // false: too narrow for labels 80 pixels apart
};

void PrintTo(const AxisCase& c, std::ostream* os) { *os << c.name; }

class Axis : public testing::TestWithParam<AxisCase> {};

// Builds an axis from length and width, then checks the step, both end marks and the room between
// labels.
TEST_P(Axis, MarksRoundTimesFarEnoughApart)
{
    const AxisCase& c = GetParam();
    const TimeAxis axis(c.seconds, c.pixels);

    EXPECT_DOUBLE_EQ(axis.step(), c.step);
    ASSERT_FALSE(axis.marks().empty());
    EXPECT_EQ(axis.marks().front().seconds, 0.0);
    EXPECT_EQ(axis.marks().back().label, c.lastLabel);
    // The tolerance allows for rounding, since a mark computed as 14 * 0.1 can land slightly above
    // 1.4.
    EXPECT_LE(axis.marks().back().seconds, c.seconds + 1e-9);
    // Having a second mark matters more than room for labels: 244.2 s on 100 pixels gets a step of
    // 120 s, only about 49 pixels, but keeps marks after the start.
    EXPECT_GE(axis.marks().size(), 2u) << "no time marked after the start";
    if (c.roomForLabels) {
        // Converts the step to pixels: 30 s of 244.2 s on 1200 pixels is about 147.
        EXPECT_GE(axis.step() / c.seconds * c.pixels, 80) << "labels would run into each other";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Axis,
                         testing::Values(AxisCase{"TenthsForASecond", 1.4, 1200, 0.1, "1.4 s"},
                                         AxisCase{"HalfSecondsForSixSeconds", 6.1, 1200, 0.5, "6 s"},
                                         AxisCase{"MinutesAndSeconds", 244.2, 1200, 30, "4:00"},
                                         AxisCase{"HoursMinutesSeconds", 3600, 1200, 300, "1:00:00"},
                                         AxisCase{"NarrowPicture", 60, 100, 60, "1:00"},
                                         AxisCase{"ADayInAFewPixels", 86400, 80, 86400, "24:00:00"},
                                         AxisCase{"TooNarrowForRoom", 244.2, 100, 120, "4:00", false}),
                         [](const auto& info) { return info.param.name; });

} // namespace
