#pragma once

#include <string>
#include <vector>

namespace tessaril {

// The marks along a picture's time axis: round times, far enough apart to be read, labelled
// in seconds for sound shorter than a minute and as m:ss or h:mm:ss for longer sound.
class TimeAxis {
public:
    struct Mark {
        double seconds;
        std::string label;
    };

    // seconds: the time the axis spans; pixels: its length on the picture.
    TimeAxis(double seconds, int pixels);

    const std::vector<Mark>& marks() const { return axisMarks; }
    // The time between marks.
    double step() const { return markStep; }

    // A time as the axis labels it, for sound lasting totalSeconds.
    static std::string label(double seconds, double totalSeconds);

private:
    std::vector<Mark> axisMarks;
    double markStep = 1.0;
};

} // namespace tessaril
