#pragma once

#include <QLoggingCategory>

namespace tessaril {

// The capture's messages for whoever runs the program from a terminal: why a recording could
// not be made, with the sound system's own code (pa_strerror, the HRESULT). Warnings show by
// default; the rest with QT_LOGGING_RULES="tessaril.capture.debug=true".
Q_DECLARE_LOGGING_CATEGORY(lcCapture)

}  // namespace tessaril
