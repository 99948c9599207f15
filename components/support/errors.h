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

// What is wrong with a store file.
enum class StoreFault {
    NotFound,
    Unreadable, // detail: why it cannot be read
    Empty,
    UnknownFormat, // neither of the formats the drivers read
    Damaged,       // detail: what is damaged
    Unsupported,   // detail: what is not supported
    NoTable,       // detail: the table asked for
};

// What a fault leaves uncertain about what was read before it was found.
enum class StoreDoubt {
    None,
    Incomplete,        // rows may be missing
    IncompleteOrWrong, // rows may be missing, or repeated, or not what the file meant
};

// A store file that cannot be opened or read. It carries the fault, the file's absolute path and
// the driver's own detail, so that the program using the store can word it for its users; its
// message is the store's own wording of the same.
class EStoreError : public EDatabaseError
{
public:
    EStoreError(StoreFault fault, QString path, QString detail, QString message, StoreDoubt doubt = StoreDoubt::None)
        : EDatabaseError(std::move(message))
        , m_fault(fault)
        , m_path(std::move(path))
        , m_detail(std::move(detail))
        , m_doubt(doubt)
    {}

    StoreFault fault() const noexcept { return m_fault; }
    const QString &path() const noexcept { return m_path; }
    const QString &detail() const noexcept { return m_detail; }
    StoreDoubt doubt() const noexcept { return m_doubt; }
    const char *kindName() const noexcept override { return "EStoreError"; }

private:
    StoreFault m_fault;
    QString m_path;
    QString m_detail;
    StoreDoubt m_doubt;
};

// An index outside a list's items.
class EListError : public Exception
{
public:
    using Exception::Exception;
    const char *kindName() const noexcept override { return "EListError"; }
};
