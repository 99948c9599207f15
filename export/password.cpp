#include "password.h"

#include "glossary.h"
#include "support/errors.h"

#include <QStringDecoder>

#include <cstdio>
#include <optional>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <termios.h>
#include <unistd.h>
#endif

namespace exporting {

namespace {

bool asked = false;

// The longest line taken as a password, in bytes: far beyond any Access allows.
constexpr std::size_t MaxLine = 1024;

// UTF-8 bytes turned into the UTF-16 units a store compares, in locked memory all the way.
platform::SecretBytes utf16Of(const platform::SecretBytes &line, std::size_t length)
{
    platform::SecretBytes units((length + 1) * sizeof(char16_t));
    QStringDecoder decoder(QStringDecoder::Utf8);
    QChar *begin = reinterpret_cast<QChar *>(units.data());
    const QChar *end =
        decoder.appendToBuffer(begin, QByteArrayView(reinterpret_cast<const char *>(line.data()), qsizetype(length)));
    return platform::SecretBytes(units.data(), std::size_t(end - begin) * sizeof(char16_t));
}

// One line of standard input without its line ending, read a byte at a time so that nothing
// after it is taken, nor kept in a buffer of the C library's. The interrupt character, where one
// is given (the terminal's, its signal turned off while the echo is), gives up as the end does.
std::optional<platform::SecretBytes> readLine(int interrupt = -1)
{
    platform::SecretBytes line(MaxLine);
    std::size_t length = 0;
    bool any = false;
    for (;;) {
        char c = 0;
#ifdef _WIN32
        const int n = _read(0, &c, 1);
#else
        const ssize_t n = ::read(STDIN_FILENO, &c, 1);
#endif
        if (n <= 0)
            break;
        if (static_cast<unsigned char>(c) == interrupt)
            return std::nullopt;
        any = true;
        if (c == '\n')
            break;
        if (length < MaxLine)
            line.data()[length++] = static_cast<unsigned char>(c);
    }
    if (!any)
        return std::nullopt;
    if (length > 0 && line.data()[length - 1] == '\r')
        --length;
    return utf16Of(line, length);
}

bool stdinIsTerminal()
{
#ifdef _WIN32
    return _isatty(0) != 0;
#else
    return isatty(STDIN_FILENO) != 0;
#endif
}

// Asks on the terminal with its echo off, and puts the echo back.
std::optional<platform::SecretBytes> askTerminal()
{
    std::fputs("Пароль базы данных: ", stderr);
    std::fflush(stderr);
#ifdef _WIN32
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    const bool quiet = GetConsoleMode(input, &mode) && SetConsoleMode(input, mode & ~DWORD(ENABLE_ECHO_INPUT));
    std::optional<platform::SecretBytes> password = readLine();
    if (quiet)
        SetConsoleMode(input, mode);
#else
    termios saved{};
    const bool quiet = tcgetattr(STDIN_FILENO, &saved) == 0;
    // Ctrl+C is read as a character while the echo is off, so that it gives up the prompt and the
    // terminal gets its echo back, instead of ending the program with the echo still off.
    int interrupt = -1;
    if (quiet) {
        termios silent = saved;
        silent.c_lflag &= ~tcflag_t(ECHO | ISIG);
        silent.c_lflag |= ECHONL;
        interrupt = saved.c_cc[VINTR];
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &silent);
    }
    std::optional<platform::SecretBytes> password = readLine(interrupt);
    if (quiet)
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
#endif
    return password;
}

} // namespace

void takePasswordFrom(bool standardInput)
{
    asked = false;
    glossary::setPasswordSource([standardInput](bool wrongBefore) -> std::optional<platform::SecretBytes> {
        asked = true;
        if (wrongBefore)
            throw Exception(QStringLiteral("Неверный пароль."));
        if (standardInput)
            return readLine();
        if (stdinIsTerminal())
            return askTerminal();
        return std::nullopt;
    });
}

bool passwordWasAsked()
{
    return asked;
}

} // namespace exporting
