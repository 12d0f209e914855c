#pragma once

#include <QString>

// Where the program keeps what the user chose for the next start, whatever the application
// object is called (tests run the window under their own names): the platform's own place for
// settings (a file under ~/.config on Linux, the registry on Windows).
namespace ProgramSettings {

inline const QString Organisation = QStringLiteral("Tessaril");
inline const QString Application = QStringLiteral("Tessaril");

}  // namespace ProgramSettings
