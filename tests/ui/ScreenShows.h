#pragma once

#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QWidget>

// Whether the screen shows the top-level widget as it paints now: what reached the display
// (its backing store, where only changed parts are repainted) against a fresh paint of all of it.
inline bool screenShows(QWidget& window)
{
    const QImage shown = window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    const QImage painted = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
    return shown == painted;
}
