// What files_posix.cpp and files_win.cpp share: the errors, worded alike on every system.
#pragma once

#include <QString>

[[noreturn]] void RaiseOpenError(const QString& FileName, const QString& Reason);
[[noreturn]] void RaiseReadError(const QString& FileName, const QString& Reason);
