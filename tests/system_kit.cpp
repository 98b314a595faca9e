// The one place where the tests' POSIX and Windows ways part.
#include "system_kit.h"

#include <QDir>
#include <QFileInfo>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/stat.h>
#endif

TUnopenableFile::TUnopenableFile(const QString& Path)
{
#if defined(_WIN32)
    FHolder = std::make_unique<QFile>(Path);
    FMade = FHolder->open(QIODevice::WriteOnly);
#else
    FMade = ::mkfifo(QFile::encodeName(Path).constData(), 0600) == 0;  // would block a plain open for ever
#endif
}

bool MakeSymLink(const QString& Target, const QString& Link)
{
#if defined(_WIN32)
    // A link to a folder says so when it is made; Target is taken relative to the link's folder.
    const QFileInfo TargetInfo(QFileInfo(Link).absoluteDir(), Target);
    const DWORD Flags = SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE |
                        (TargetInfo.isDir() ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0);
    const QString NativeTarget = QDir::toNativeSeparators(Target), NativeLink = QDir::toNativeSeparators(Link);
    CreateSymbolicLinkW(reinterpret_cast<const wchar_t*>(NativeLink.utf16()),
                        reinterpret_cast<const wchar_t*>(NativeTarget.utf16()), Flags);
    const DWORD Made = GetFileAttributesW(reinterpret_cast<const wchar_t*>(NativeLink.utf16()));
    return Made != INVALID_FILE_ATTRIBUTES && (Made & FILE_ATTRIBUTE_REPARSE_POINT);
#else
    return QFile::link(Target, Link);
#endif
}

bool RunningUnderWine()
{
#if defined(_WIN32)
    const HMODULE Ntdll = GetModuleHandleW(L"ntdll.dll");
    return Ntdll && GetProcAddress(Ntdll, "wine_get_version");
#else
    return false;
#endif
}
