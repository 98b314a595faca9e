// Files on POSIX systems.
#include "files.h"

#include "file_errors.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
QString SystemReason(int Error) { return QString::fromLocal8Bit(std::strerror(Error)); }
}  // namespace

bool FileExists(const QString& FileName)
{
    struct stat Info {};
    // A FIFO or a device passes this test, though TFileStream refuses to open one.
    return ::stat(QFile::encodeName(FileName).constData(), &Info) == 0 && !S_ISDIR(Info.st_mode);
}

QString PathInCurrentDir(const QString& Name)
{
    const QString Dir = GetCurrentDir();
    if (Dir.isEmpty())
        return {};
    struct stat There {}, Here {};
    // The same device and inode mean the same folder. A name that lost bytes in decoding encodes
    // to another path, so this fails and the bare Name, resolved by the system from the current
    // directory, is used.
    const bool Exact = ::stat(QFile::encodeName(Dir).constData(), &There) == 0 && ::stat(".", &Here) == 0 &&
                       There.st_dev == Here.st_dev && There.st_ino == Here.st_ino;
    return Exact ? Dir + u'/' + Name : Name;
}

TFileStream::TFileStream(const QString& FileName) : FFileName(FileName)
{
    // Non-blocking, so a FIFO without a writer cannot hold up the open itself. POSIX has no
    // way to keep others from opening the file too.
    const int Handle = ::open(QFile::encodeName(FileName).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (Handle < 0)
        RaiseOpenError(FileName, SystemReason(errno));
    struct stat Info {};
    // A constructor that throws never gets its destructor run, so the descriptor has to be closed
    // here before the error is raised.
    if (::fstat(Handle, &Info) != 0 || !S_ISREG(Info.st_mode)) {
        ::close(Handle);
        RaiseOpenError(FileName, S_ISDIR(Info.st_mode) ? SystemReason(EISDIR) : QStringLiteral("It is not a regular file."));
    }
    FHandle = Handle;
}

TFileStream::~TFileStream()
{
    // Descriptor 0 is valid, so only negative values mean nothing is open.
    if (FHandle >= 0)
        ::close(int(FHandle));
}

qint64 TFileStream::Size() const
{
    // Asks the open descriptor, not the path, so renaming or replacing the file does not matter.
    struct stat Info {};
    if (::fstat(int(FHandle), &Info) != 0)
        RaiseReadError(FFileName, SystemReason(errno));
    return Info.st_size;
}

qint64 TFileStream::Read(void* Buffer, qint64 Count)
{
    auto* Bytes = static_cast<char*>(Buffer);
    qint64 Done = 0;
    // With Count 10 and 6 bytes left, the first call gets 6, the next asks for 4 and gets 0, and 6
    // is returned.
    while (Done < Count) {
        const ssize_t Got = ::read(int(FHandle), Bytes + Done, static_cast<size_t>(Count - Done));
        if (Got < 0) {
            // A signal came before any byte was read: Done is unchanged, so the same request is
            // repeated.
            if (errno == EINTR)
                continue;
            RaiseReadError(FFileName, SystemReason(errno));
        }
        if (Got == 0)
            break;
        Done += Got;
    }
    return Done;
}
