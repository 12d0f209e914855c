#include "ConsoleOutput.h"

#include <QString>
#include <QtGlobal>

#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>

#include <string>
#endif

namespace {

#ifdef Q_OS_WIN
// A stream that already goes somewhere of its own: a file, a pipe, or a character device that
// is not a console (NUL).
bool goesElsewhere(DWORD which)
{
    const HANDLE handle = GetStdHandle(which);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE)
        return false;
    switch (GetFileType(handle)) {
    case FILE_TYPE_DISK:
    case FILE_TYPE_PIPE:
        return true;
    case FILE_TYPE_CHAR: {
        DWORD mode = 0;
        return GetConsoleMode(handle, &mode) == 0;
    }
    default:
        return false;
    }
}

// The console `stream` writes to; null when it writes anywhere else.
HANDLE consoleOf(std::FILE* stream)
{
    const int descriptor = _fileno(stream);
    const auto handle = descriptor < 0 ? INVALID_HANDLE_VALUE : reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
    DWORD mode = 0;
    return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) ? handle : nullptr;
}

QtMessageHandler toDebugger = nullptr;  // Qt's own handler, which has no console to write to
bool errorsGoSomewhere = false;         // standard error is a console, a file or a pipe

void toStandardError(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (!errorsGoSomewhere) {
        toDebugger(type, context, message);
        return;
    }
    printText(stderr, (qFormatLogMessage(type, context, message) + QLatin1Char('\n')).toStdString());
}
#endif

}  // namespace

void connectConsoleOutput()
{
#ifdef Q_OS_WIN
    const bool outElsewhere = goesElsewhere(STD_OUTPUT_HANDLE);
    const bool errElsewhere = goesElsewhere(STD_ERROR_HANDLE);
    if (!(outElsewhere && errElsewhere) && AttachConsole(ATTACH_PARENT_PROCESS)) {
        if (!outElsewhere && std::freopen("CONOUT$", "w", stdout))
            std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
        if (!errElsewhere && std::freopen("CONOUT$", "w", stderr))
            std::setvbuf(stderr, nullptr, _IONBF, 0);
    }
    // Qt sends its messages to the debugger unless the program has a console window, so also
    // while standard error is redirected and standard output with it.
    errorsGoSomewhere = errElsewhere || consoleOf(stderr);
    toDebugger = qInstallMessageHandler(toStandardError);
#endif
}

bool errorsReachSomebody()
{
#ifdef Q_OS_WIN
    return errorsGoSomewhere;
#else
    return true;
#endif
}

void printText(std::FILE* stream, std::string_view text)
{
#ifdef Q_OS_WIN
    // A console shows bytes in its code page, which is not UTF-8 unless someone made it so: a
    // device named "Intel® Smart Sound" would read "IntelÂ® Smart Sound".
    if (const HANDLE console = consoleOf(stream)) {
        std::fflush(stream);
        const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
        std::wstring wide(static_cast<std::size_t>(length), L'\0');
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
        for (std::size_t done = 0; done < wide.size();) {
            DWORD written = 0;
            if (!WriteConsoleW(console, wide.data() + done, static_cast<DWORD>(wide.size() - done), &written, nullptr)
                || written == 0)
                break;
            done += written;
        }
        return;
    }
#endif
    // Windows' C runtime keeps even standard error in a buffer when it goes to a file: a log
    // followed while the program runs gets each line as it is written.
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}
