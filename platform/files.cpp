// Files: what every system shares. The system calls are in files_posix.cpp and files_win.cpp.
#include "files.h"

#include "file_errors.h"

#include "exceptions.h"

#include <QDir>

QString GetCurrentDir() { return QDir::toNativeSeparators(QDir::currentPath()); }

void RaiseOpenError(const QString& FileName, const QString& Reason)
{
    throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2").arg(FileName, Reason));
}

void RaiseReadError(const QString& FileName, const QString& Reason)
{
    throw EReadError(QStringLiteral("Cannot read file \"%1\". %2").arg(FileName, Reason));
}
