// Files on POSIX systems (and Qt's file layer elsewhere).
#include "files.h"

#include "exceptions.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString SystemReason(int Error) { return QString::fromLocal8Bit(std::strerror(Error)); }

[[noreturn]] void RaiseOpenError(const QString& FileName, const QString& Reason)
{
    throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2").arg(FileName, Reason));
}

}  // namespace

bool FileExists(const QString& FileName)
{
    struct stat Info {};
    return ::stat(QFile::encodeName(FileName).constData(), &Info) == 0 && !S_ISDIR(Info.st_mode);
}

QString GetCurrentDir() { return QDir::toNativeSeparators(QDir::currentPath()); }

TFileStream::TFileStream(const QString& FileName) : FFileName(FileName)
{
    // Non-blocking, so a FIFO without a writer cannot hold up the open itself.
    FHandle = ::open(QFile::encodeName(FileName).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (FHandle < 0)
        RaiseOpenError(FileName, SystemReason(errno));
    struct stat Info {};
    if (::fstat(FHandle, &Info) != 0 || !S_ISREG(Info.st_mode)) {
        const int Error = S_ISDIR(Info.st_mode) ? EISDIR : EINVAL;
        ::close(FHandle);
        FHandle = -1;
        RaiseOpenError(FileName, Error == EISDIR ? SystemReason(EISDIR) : QStringLiteral("It is not a regular file."));
    }
}

TFileStream::~TFileStream()
{
    if (FHandle >= 0)
        ::close(FHandle);
}

qint64 TFileStream::Size() const
{
    struct stat Info {};
    if (::fstat(FHandle, &Info) != 0)
        throw EReadError(QStringLiteral("Cannot read file \"%1\". %2").arg(FFileName, SystemReason(errno)));
    return Info.st_size;
}

qint64 TFileStream::Read(void* Buffer, qint64 Count)
{
    auto* Bytes = static_cast<char*>(Buffer);
    qint64 Done = 0;
    while (Done < Count) {
        const ssize_t Got = ::read(FHandle, Bytes + Done, static_cast<size_t>(Count - Done));
        if (Got < 0) {
            if (errno == EINTR)
                continue;
            throw EReadError(QStringLiteral("Cannot read file \"%1\". %2").arg(FFileName, SystemReason(errno)));
        }
        if (Got == 0)
            break;
        Done += Got;
    }
    return Done;
}
