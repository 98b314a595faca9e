// Files: existence, the current directory, and a read-only file stream.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

// True for anything but a directory at FileName, following links; a dangling link is nothing.
bool FileExists(const QString& FileName);

// The process's current working directory, without a trailing separator (except at the root);
// empty when it has none (the folder was removed).
QString GetCurrentDir();

// The path that opens Name in the current directory: GetCurrentDir()'s path with Name, or Name
// alone where that path leads somewhere else or nowhere. A folder whose name is not valid in the
// file system's encoding has no exact path as a string (its bytes read as U+FFFD), yet the
// folder itself can be read from. Empty when there is no current directory.
QString PathInCurrentDir(const QString& Name);

// A file opened read-only, and on Windows with no sharing: while it is open, nobody else can
// open it, and it cannot be opened while somebody else has it open. Opening fails with
// EFOpenError ("Cannot open file "<path>". <reason>", the reason in the system's words) when
// the file cannot be opened, or when it is not a regular file (a FIFO or a device would block
// or never end).
class TFileStream {
public:
    explicit TFileStream(const QString& FileName);
    ~TFileStream();
    TFileStream(const TFileStream&) = delete;
    TFileStream& operator=(const TFileStream&) = delete;

    // The file's size when asked; it may change while the file is read.
    qint64 Size() const;
    // Reads up to Count bytes into Buffer, as few system calls as it takes; fewer only at the
    // end of the file. EReadError on failure.
    qint64 Read(void* Buffer, qint64 Count);

private:
    QString FFileName;
    std::intptr_t FHandle = -1;  // a file descriptor, or on Windows a HANDLE (-1 is invalid in both)
};
