// The read-only file stream: its refusals in the system's words, and on Windows its lock.
#include "system_kit.h"
#include "tree_text.h"

#include "platform/exceptions.h"
#include "platform/files.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <system_error>

#if defined(_WIN32)
#include <windows.h>
#else
#include <cerrno>
#endif

namespace {

// The message TFileStream gave for Path, or "" when it opened.
QString OpenError(const QString& Path)
{
    try {
        TFileStream Stream(Path);
        return {};
    } catch (const EFOpenError& E) {
        return E.Message();
    }
}

// The system's own words for an error code, as the C++ library has them (it drops a final
// full stop that the system's text may have).
QString SystemWords(int Code) { return QString::fromLocal8Bit(std::system_category().message(Code)); }

#if defined(_WIN32)
constexpr int NotFound = ERROR_FILE_NOT_FOUND, IsFolder = ERROR_ACCESS_DENIED;
#else
constexpr int NotFound = ENOENT, IsFolder = EISDIR;
#endif

}  // namespace

TEST(FileStream, RefusesWithTheFileNameAndTheSystemsReason)
{
    QTemporaryDir Dir;
    const QString Held = Dir.filePath("held.txt");
    const TUnopenableFile Unopenable(Held);
    ASSERT_TRUE(Unopenable.Made());
    struct TCase {
        const char* Name;
        QString Path;
        QString Reason;
    };
    const TCase Cases[] = {
        {"no such file", Dir.filePath("missing.txt"), SystemWords(NotFound)},
        {"a folder", Dir.path(), SystemWords(IsFolder)},
#if defined(_WIN32)
        {"a file somebody else has open", Held, SystemWords(ERROR_SHARING_VIOLATION)},
#else
        {"a FIFO", Held, "It is not a regular file."},
#endif
    };
    for (const TCase& Case : Cases) {
        const QString Message = OpenError(Case.Path);
        const QString Expected = QStringLiteral("Cannot open file \"%1\". %2").arg(Case.Path, Case.Reason);
        EXPECT_TRUE(Message == Expected || Message == Expected + u'.')
            << Case.Name << ": " << Message.toStdString() << "\nexpected: " << Expected.toStdString();
    }
}

TEST(FileStream, ReadsAFileWhosePathIsNotAscii)
{
    QTemporaryDir Dir;
    ASSERT_TRUE(QDir(Dir.path()).mkdir(QStringLiteral("根 😀")));
    const QString Path = Dir.filePath(QStringLiteral("根 😀/列表.txt"));
    QFile File(Path);
    ASSERT_TRUE(File.open(QIODevice::WriteOnly));
    File.write(Utf16Bytes("A"));
    File.close();
    ASSERT_TRUE(FileExists(Path));
    TFileStream Stream(Path);
    QByteArray Bytes(4, '\0');
    EXPECT_EQ(Stream.Size(), 4);
    EXPECT_EQ(Stream.Read(Bytes.data(), 8), 4);
    EXPECT_EQ(Bytes, Utf16Bytes("A"));
}

#if defined(_WIN32)
// Share mode 0: while the stream has the file, nobody else can open it, not even to read.
TEST(FileStream, OnWindowsNobodyElseOpensTheFileWhileItIsRead)
{
    QTemporaryDir Dir;
    const QString Path = Dir.filePath("list.txt");
    QFile Writer(Path);
    ASSERT_TRUE(Writer.open(QIODevice::WriteOnly));
    Writer.close();
    {
        TFileStream Stream(Path);
        QFile Other(Path);
        EXPECT_FALSE(Other.open(QIODevice::ReadOnly));
        EXPECT_FALSE(Other.open(QIODevice::WriteOnly));
        EXPECT_FALSE(OpenError(Path).isEmpty());  // a second stream neither
    }
    QFile Afterwards(Path);
    EXPECT_TRUE(Afterwards.open(QIODevice::ReadWrite));
}
#endif
