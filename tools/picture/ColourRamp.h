#pragma once

#include <QColor>

namespace tessaril {

// The colours of levels: from near black (silence) through purple and red to pale yellow
// (the loudest), brighter all the way up, so the order of levels reads in grey too.
namespace ColourRamp {

// position: 0..1, as LevelScale gives it; outside that range the end colours.
QColor colour(double position);

} // namespace ColourRamp
} // namespace tessaril
