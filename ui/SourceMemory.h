#pragma once

#include "SoundSource.h"

// The source the user picked in the window's menu, kept for the next start in the platform's
// own place for settings (QSettings: a file under ~/.config on Linux, the registry on Windows).
// Any choice is kept, the default output ("What's playing") too; the default input picked
// clears it: with nothing kept, the default input is recorded. Choices made on the command
// line are not kept.
class SourceMemory {
public:
    static tessaril::SoundSource load();
    static void save(const tessaril::SoundSource& source);
};
