#pragma once

// While the application object is being made, Qt ends the program with abort() (status 134)
// when it finds no display to connect to, after lines of its own about platform plugins and
// reinstalling. A program holding this guard says so plainly instead and ends with status 1, as
// for any other failure to start. Qt's messages meanwhile are held back: when no display is
// named at all, the program's line is all there is to say; when one is named and still cannot be
// used, Qt's lines come first, as they tell why; when the application object is made, they are
// passed on as they came.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

class DisplayGuard
{
public:
    explicit DisplayGuard(const char *program)
    {
        s_program = program;
        s_held.clear();
        m_previous = qInstallMessageHandler(&DisplayGuard::handle);
    }
    ~DisplayGuard()
    {
        qInstallMessageHandler(m_previous);
        const QList<Held> held = std::exchange(s_held, {});
        for (const Held &message : held) {
            const QMessageLogContext context(message.file.constData(), message.line, message.function.constData(),
                                             message.category.constData());
            qt_message_output(message.type, context, message.text);
        }
    }
    DisplayGuard(const DisplayGuard &) = delete;
    DisplayGuard &operator=(const DisplayGuard &) = delete;

private:
    struct Held
    {
        QtMsgType type;
        QByteArray file, function, category;
        int line;
        QString text;
    };

    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        if (type != QtFatalMsg) {
            s_held.append({type, context.file, context.function, context.category, context.line, message});
            return;
        }
        if (!qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
            for (const Held &held : std::as_const(s_held))
                print(held.category.constData(), held.text);
            print(context.category, message);
        }
        std::fprintf(stderr, "%s: не удалось открыть окно: нет дисплея (DISPLAY или WAYLAND_DISPLAY)\n", s_program);
        std::fflush(stderr);
        std::_Exit(1);
    }

    // As Qt's own handler prints a message: its category first, unless it is the default one.
    static void print(const char *category, const QString &text)
    {
        const QByteArray line = text.toLocal8Bit();
        if (category && std::strcmp(category, "default") != 0)
            std::fprintf(stderr, "%s: %s\n", category, line.constData());
        else
            std::fprintf(stderr, "%s\n", line.constData());
    }

    inline static const char *s_program = "";
    inline static QList<Held> s_held;
    QtMessageHandler m_previous = nullptr;
};
