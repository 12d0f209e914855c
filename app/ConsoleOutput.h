#pragma once

#include <cstdio>
#include <string_view>

// What the program prints goes to whoever started it: its own lines (--help, --version,
// --list-sources, usage errors) and Qt's messages, the capture's among them, on standard
// output and standard error, as UTF-8 text.

// Connects standard output and standard error to whoever started the program. On Windows,
// where a GUI program gets no console: a stream not redirected to a file or a pipe writes to
// the console the program was started from, and Qt's messages go to standard error wherever
// it goes (a console, a file, a pipe), whatever standard output does; with nowhere to go
// (started from Explorer), they go to the debugger, as Qt sends them. Elsewhere nothing needs
// connecting. Called first thing, before Qt says anything.
void connectConsoleOutput();

// Whether standard error reaches anybody: always true but on Windows, where a program started
// from Explorer has neither a console nor a file to write to.
bool errorsReachSomebody();

// Writes the UTF-8 `text` to `stream` (stdout or stderr): to a Windows console as wide
// characters, which it shows right whatever its code page; anywhere else byte for byte.
void printText(std::FILE* stream, std::string_view text);
