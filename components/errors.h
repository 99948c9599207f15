#pragma once

#include <QString>

#include <exception>

// Every failure the program raises is one of these: a message for the user and the
// name of its kind, which the fatal start-up box shows.
class Exception : public std::exception
{
public:
    explicit Exception(QString message)
        : m_message(std::move(message))
        , m_utf8(m_message.toUtf8())
    {}

    const QString &message() const noexcept { return m_message; }
    virtual const char *kindName() const noexcept { return "Exception"; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

// Field binding and other dataset failures.
class EDatabaseError : public Exception
{
public:
    using Exception::Exception;
    const char *kindName() const noexcept override { return "EDatabaseError"; }
};

// A glossary file that cannot be opened or read: missing, unreadable, damaged, of an unknown kind.
class EStoreError : public EDatabaseError
{
public:
    using EDatabaseError::EDatabaseError;
    const char *kindName() const noexcept override { return "EStoreError"; }
};

// An index outside a list's items.
class EListError : public Exception
{
public:
    using Exception::Exception;
    const char *kindName() const noexcept override { return "EListError"; }
};
