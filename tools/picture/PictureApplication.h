#pragma once

#include <QGuiApplication>

#include <array>
#include <optional>

namespace tessaril {

// The QGuiApplication that Qt needs before it draws text, on the offscreen platform: no
// display, X server or Wayland compositor is needed. The platform is chosen on the
// application's own command line, so that a QT_QPA_PLATFORM in the environment cannot send it
// to one. The stop signals are blocked while it starts, so that any thread it starts leaves
// them to the reading thread, whose reads they must interrupt. Qt's notes on its
// surroundings (no XDG_RUNTIME_DIR and the like) say nothing about the picture and are not
// shown; only its fatal messages come through, in the tool's own form.
class PictureApplication {
public:
    PictureApplication();
    PictureApplication(const PictureApplication&) = delete;
    PictureApplication& operator=(const PictureApplication&) = delete;

    // False when fontconfig finds no font at all: Qt then draws every letter as an empty box.
    bool hasFonts() const;

private:
    std::array<char*, 4> argv{const_cast<char*>("tessaril-analyze"), const_cast<char*>("-platform"),
                              const_cast<char*>("offscreen"), nullptr};
    int argc = 3;  // read by QGuiApplication for as long as it lives
    std::optional<QGuiApplication> application;
};

} // namespace tessaril
