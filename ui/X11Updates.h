#pragma once

#include <QtGlobal>

// The window repaints many small strips every block; on X11 sending them over the socket
// costs less than a shared-memory round trip per paint (about a third of the program's CPU
// under Xvfb). A user's own setting wins. Called before the application object is made.
inline void sendX11UpdatesOverTheSocket()
{
    if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM"))
        qputenv("QT_XCB_NO_MITSHM", "1");
}
