// Trees written as strings, for compact expectations: "A[B,B2[C]],D".
#pragma once

#include "platform/tree/virtual_string_tree.h"

#include <QString>
#include <QStringList>

#include <functional>

// Captions as the tree shows them; with WithChecks each is followed by +, ~ or nothing for
// checked, mixed or unchecked.
QString TreeText(TVirtualStringTree& Tree, bool WithChecks = false);

// A tree wired like the main window's: one caption per node, tri-state boxes on every node.
class TCaptionTree : public TVirtualStringTree {
public:
    TCaptionTree();
    PVirtualNode Add(PVirtualNode Parent, const QString& Caption);
    // Builds from the string form (no check marks); returns the nodes in pre-order.
    std::vector<PVirtualNode> Build(const QString& Text);
    QString& Caption(PVirtualNode Node);
    PVirtualNode Find(const QString& Caption);  // the first node in pre-order with Caption
    // Captions of the expanded nodes in pre-order, comma-separated.
    QString ExpandedText();
};

// Records message boxes instead of showing them, for as long as it lives.
class TMessageRecorder {
public:
    TMessageRecorder();
    ~TMessageRecorder();
    QStringList Messages;
    std::function<void(const QString&)> Then;  // runs after recording, e.g. to throw
};

// Records passing notes (ShowNotice) instead of showing them, for as long as it lives.
class TNoticeRecorder {
public:
    TNoticeRecorder();
    ~TNoticeRecorder();
    QStringList Notices;
};

// Lowers (or raises) the outline text limit for as long as it lives.
class TTextLimit {
public:
    explicit TTextLimit(std::uint64_t Units);
    ~TTextLimit();

private:
    std::uint64_t FPrevious;
};

// UTF-16LE bytes of Text, with FF FE in front when Bom.
QByteArray Utf16Bytes(const QString& Text, bool Bom = true);
