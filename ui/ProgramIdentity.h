#pragma once

#include "ClientIdentity.h"

#include <QCoreApplication>
#include <QGuiApplication>

// How this program shows itself to the sound server, from what the entry names the application
// (its name, its desktop entry's id, its version): the window's recording and the list of
// sources that --source and --list-sources ask for show the same.
inline tessaril::ClientIdentity programIdentity()
{
    tessaril::ClientIdentity identity;
    identity.applicationName = QCoreApplication::applicationName().toStdString();
    identity.applicationId = QGuiApplication::desktopFileName().toStdString();
    identity.version = QCoreApplication::applicationVersion().toStdString();
    return identity;
}
