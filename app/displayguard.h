#pragma once

// While the application object is being made, Qt ends the program with abort() (status 134)
// when it finds no display to connect to. A program holding this guard says so plainly
// instead, and ends with status 1, as for any other failure to start.

#include <QString>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>

class DisplayGuard
{
public:
    explicit DisplayGuard(const char *program)
    {
        s_program = program;
        m_previous = qInstallMessageHandler(&DisplayGuard::handle);
        s_previous = m_previous;
    }
    ~DisplayGuard() { qInstallMessageHandler(m_previous); }
    DisplayGuard(const DisplayGuard &) = delete;
    DisplayGuard &operator=(const DisplayGuard &) = delete;

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        if (type != QtFatalMsg) {
            if (s_previous)
                s_previous(type, context, message);
            else
                std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
            return;
        }
        std::fprintf(stderr, "%s\n%s: не удалось открыть окно: нет дисплея (DISPLAY или WAYLAND_DISPLAY)\n",
                     message.toLocal8Bit().constData(), s_program);
        std::fflush(stderr);
        std::_Exit(1);
    }

    inline static const char *s_program = "";
    inline static QtMessageHandler s_previous = nullptr;
    QtMessageHandler m_previous = nullptr;
};
