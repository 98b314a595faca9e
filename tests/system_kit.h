// What the tests need from the system where POSIX and Windows differ.
#pragma once

#include <QFile>
#include <QString>

#include <memory>

// A file at Path that exists but that TFileStream cannot open, for as long as this lives: on
// POSIX a FIFO (not a regular file), on Windows a file somebody else holds open (the stream
// shares with nobody).
class TUnopenableFile {
public:
    explicit TUnopenableFile(const QString& Path);
    bool Made() const { return FMade; }

private:
    bool FMade = false;
    std::unique_ptr<QFile> FHolder;
};

// A symbolic link at Link to Target (relative to the link's folder, or absolute); false when
// none was made: on Windows an account needs developer mode or the right to make links, and
// Wine 8 makes none at all (CreateSymbolicLinkW returns TRUE and leaves nothing behind).
bool MakeSymLink(const QString& Target, const QString& Link);

// True when the tests run under Wine rather than on Windows or Linux itself.
bool RunningUnderWine();
