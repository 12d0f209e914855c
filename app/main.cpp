#include "Unit1.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    // The window repaints many small strips every block; on X11 sending them over the socket
    // costs less than a shared-memory round trip per paint (about a third of the program's
    // CPU under Xvfb). A user's own setting wins.
    if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM"))
        qputenv("QT_XCB_NO_MITSHM", "1");

    QApplication app(argc, argv);  // takes Qt's own options (-platform, -style, ...); the program has none
    QApplication::setApplicationName(QStringLiteral("Tessaril"));
    QApplication::setApplicationVersion(QStringLiteral(TESSARIL_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("io.github.tessaril.Tessaril"));

    TForm1 Form1;
    if (!Form1.startt(&Form1))
        return 0;  // the disclaimer was declined: end before the window is used
    Form1.show();
    return app.exec();
}
