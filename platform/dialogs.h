// Message boxes. Every box goes through one function, which tests and tools may replace.
#pragma once

#include <QString>

#include <functional>

// Shows Msg in a modal box with one OK button and returns when it is closed.
void ShowMessage(const QString& Msg);

// Replaces what ShowMessage does (nullptr restores the box); returns the previous handler.
using TShowMessageHandler = std::function<void(const QString& Msg)>;
TShowMessageHandler SetShowMessageHandler(TShowMessageHandler Handler);
