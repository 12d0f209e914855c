#pragma once

#include "LevelColumns.h"

#include <QImage>

#include <string>

namespace tessaril {

// Draws an input's level columns as a picture: a row a band, a column a stretch of time, the
// colour the level (LevelScale, ColourRamp), with the band captions, a time axis, a legend
// and a title line naming the input and its length. Needs a QGuiApplication for its text.
namespace LevelPicture {

struct Subject {
    std::string name;      // the input as the user named it
    bool damaged = false;  // the columns end where damage stopped the reading
};

// levelWidth: the level area's width in pixels, over which the filled columns are spread.
QImage draw(const LevelColumns& columns, int levelWidth, const Subject& subject);

// A length of sound in blocks as the title gives it: "2.4 s", "3:05.2", "1:00:00.0".
std::string lengthText(std::uint64_t blocks);

} // namespace LevelPicture
} // namespace tessaril
