// The error type the program reports through the application's default error handler.
#pragma once

#include <QString>

#include <exception>

class Exception : public std::exception {
public:
    explicit Exception(QString Message) : FMessage(std::move(Message)), FUtf8(FMessage.toUtf8()) {}
    const QString& Message() const { return FMessage; }
    const char* what() const noexcept override { return FUtf8.constData(); }

private:
    QString FMessage;
    QByteArray FUtf8;
};

// A file could not be opened (or is not a file that can be read to its end).
class EFOpenError : public Exception {
public:
    using Exception::Exception;
};

// Reading an opened file failed.
class EReadError : public Exception {
public:
    using Exception::Exception;
};
