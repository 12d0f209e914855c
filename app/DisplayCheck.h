#pragma once

// Whether the window can be shown, and when it cannot, one line that says why and status 1,
// instead of Qt's abort with its advice to reinstall the program.

// Linux: false, having said why on standard error, when neither a display nor a Qt platform
// is named (by QT_QPA_PLATFORM or -platform). True elsewhere.
bool displayNamed(int argc, char* argv[]);

// From here until platformOpened(): Qt's lines about each platform plugin it tried are held
// back, and if the display cannot be opened the program ends with a line that says so.
// Called just before the application object is made.
void watchPlatformOpening();
// The application object stands: Qt's messages go where they went before.
void platformOpened();
