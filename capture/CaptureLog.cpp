/*
 * Defines the capture's logging category, with levels below warning off by default.
 */
#include "CaptureLog.h"

namespace tessaril {

Q_LOGGING_CATEGORY(lcCapture, "tessaril.capture", QtWarningMsg)

}  // namespace tessaril
