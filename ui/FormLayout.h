#pragma once

#include "BandTable.h"

#include <QRect>
#include <QSize>

#include <array>

// Where everything sits in the main window, in device-independent pixels.
namespace FormLayout {

inline constexpr int ClientWidth = 979;
inline constexpr int ClientHeight = 616;

inline constexpr int ColumnPitch = 48;   // one column per band
inline constexpr int FontPixels = 11;     // every control
inline constexpr int HeaderFontPixels = 19;

inline constexpr int LabelTop = 64;
inline constexpr int LabelHeight = 13;
// The captions are placed by eye over their meters, so their x does not follow the pitch.
inline constexpr std::array<int, tessaril::BandCount> LabelLeft{24,  64,  112, 160, 208, 264, 312,
                                                                360, 400, 448, 496, 552, 592, 640,
                                                                688, 736, 784, 832, 880, 928};

inline constexpr int MeterLeft = 24;  // band 1's meter; the others follow at the pitch
inline constexpr int MeterTop = 88;
inline constexpr QSize MeterSize{17, 225};

inline constexpr QRect meter(int band)
{
    return {MeterLeft + ColumnPitch * (band - 1), MeterTop, MeterSize.width(), MeterSize.height()};
}

// The logs are one pixel wider than the pitch, so they alternate between two rows: odd bands
// in the upper, even bands in the lower.
inline constexpr int LogLeft = 8;  // band 1's log
inline constexpr int OddLogTop = 320;
inline constexpr int EvenLogTop = 464;
inline constexpr QSize LogSize{49, 145};

inline constexpr QRect log(int band)
{
    return {LogLeft + ColumnPitch * (band - 1), band % 2 ? OddLogTop : EvenLogTop, LogSize.width(),
            LogSize.height()};
}

inline constexpr int labelLeft(int band) { return LabelLeft[static_cast<std::size_t>(band - 1)]; }

struct HeaderPlace {
    int x;
    int y;
};
inline constexpr HeaderPlace Version{256, 8};       // Label22
inline constexpr HeaderPlace Preview{216, 32};      // Label23
inline constexpr QRect Credit{624, 8, 336, 22};     // Label21

// Added to the window's own controls, in free space: what is recorded, under the credit line;
// why nothing is heard, over the middle of the meters (drained while it shows).
inline constexpr QRect SourceLine{624, 36, 336, 18};
inline constexpr QRect Notice{190, 160, 600, 64};

} // namespace FormLayout
