// Files on Windows: wide-character paths, and an open that shares the file with nobody.
#include "files.h"

#include "file_errors.h"

#include <windows.h>

#include <algorithm>

namespace {

const wchar_t* WidePath(const QString& FileName) { return reinterpret_cast<const wchar_t*>(FileName.utf16()); }

HANDLE AsHandle(std::intptr_t Handle) { return reinterpret_cast<HANDLE>(Handle); }

// The system's own words for Error, in the user's language, without the closing line break.
QString SystemReason(DWORD Error)
{
    wchar_t* Text = nullptr;
    const DWORD Length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, Error, 0,
        reinterpret_cast<wchar_t*>(&Text), 0, nullptr);
    const QString Reason = Length > 0 ? QString::fromWCharArray(Text, Length).trimmed()
                                      : QStringLiteral("System error %1.").arg(Error);
    LocalFree(Text);
    return Reason;
}

}  // namespace

// Windows keeps paths in UTF-16: the current directory's path is always exact.
QString PathInCurrentDir(const QString& Name)
{
    const QString Dir = GetCurrentDir();
    return Dir.isEmpty() ? QString() : Dir + u'\\' + Name;
}

bool FileExists(const QString& FileName)
{
    const DWORD Attributes = GetFileAttributesW(WidePath(FileName));
    if (Attributes == INVALID_FILE_ATTRIBUTES)
        return false;
    if (!(Attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return !(Attributes & FILE_ATTRIBUTE_DIRECTORY);
    // A link: what it leads to counts, and a dangling one is nothing. An open that asks for no
    // access follows the link and is never refused for sharing.
    const HANDLE Target = CreateFileW(WidePath(FileName), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (Target == INVALID_HANDLE_VALUE)
        return false;
    BY_HANDLE_FILE_INFORMATION Info{};
    const bool IsFile = GetFileInformationByHandle(Target, &Info) && !(Info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    CloseHandle(Target);
    return IsFile;
}

TFileStream::TFileStream(const QString& FileName) : FFileName(FileName)
{
    // Share mode 0: a file somebody else has open is refused, and nobody else can open this one
    // until the stream is gone.
    const HANDLE Handle = CreateFileW(WidePath(FileName), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (Handle == INVALID_HANDLE_VALUE)
        RaiseOpenError(FileName, SystemReason(GetLastError()));
    if (GetFileType(Handle) != FILE_TYPE_DISK) {  // a pipe or a console would block or never end
        CloseHandle(Handle);
        RaiseOpenError(FileName, QStringLiteral("It is not a regular file."));
    }
    FHandle = reinterpret_cast<std::intptr_t>(Handle);
}

TFileStream::~TFileStream()
{
    if (AsHandle(FHandle) != INVALID_HANDLE_VALUE)
        CloseHandle(AsHandle(FHandle));
}

qint64 TFileStream::Size() const
{
    LARGE_INTEGER Size{};
    if (!GetFileSizeEx(AsHandle(FHandle), &Size))
        RaiseReadError(FFileName, SystemReason(GetLastError()));
    return Size.QuadPart;
}

qint64 TFileStream::Read(void* Buffer, qint64 Count)
{
    auto* Bytes = static_cast<char*>(Buffer);
    qint64 Done = 0;
    while (Done < Count) {
        // One call reads at most 4 GiB - 1 bytes; whole GiBs keep the count exact.
        const DWORD Ask = DWORD(std::min<qint64>(Count - Done, qint64(1) << 30));
        DWORD Got = 0;
        if (!ReadFile(AsHandle(FHandle), Bytes + Done, Ask, &Got, nullptr))
            RaiseReadError(FFileName, SystemReason(GetLastError()));
        if (Got == 0)
            break;
        Done += Got;
    }
    return Done;
}
