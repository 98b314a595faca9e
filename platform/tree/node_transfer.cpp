// TVirtualStringTree's transfers: node streams to and from the clipboard and drag and drop,
// inserting read nodes in one step, and moving subtrees.
#include "platform/tree/virtual_string_tree.h"

#include "platform/tree/transfer/drag_payload.h"
#include "platform/tree/transfer/node_mime_data.h"
#include "platform/tree/transfer/outline_import.h"
#include "platform/user_command.h"

#include "platform/read_progress.h"

#include <QApplication>
#include <QClipboard>
#include <QLocale>
#include <QMimeData>

#include <climits>
#include <exception>
#include <stdexcept>
#include <utility>

namespace {

QByteArray SourceMark(const void* Tree, std::uint64_t Serial)
{
    return QByteArray::number(QCoreApplication::applicationPid()) + ' ' +
           QByteArray::number(quintptr(Tree)) + ' ' + QByteArray::number(Serial);
}

// What a copy too large for text tells the user; sizes as UTF-16, in the units people read.
QString OmittedTextNotice(std::uint64_t TextLength)
{
    const QLocale Locale;
    return QStringLiteral("Copied as nodes only: as text they would take %1 (more than %2), so other programs "
                          "get no text. Pasting into this tree works as usual.")
        .arg(Locale.formattedDataSize(qint64(std::min<std::uint64_t>(TextLength, INT64_MAX / 2) * 2)),
             Locale.formattedDataSize(qint64(OutlineTextLimit() * 2)));
}

// A refusal: false, with Reason in Why when the caller asked for it.
bool Refuse(QString* Why, QString Reason)
{
    if (Why)
        *Why = std::move(Reason);
    return false;
}

}  // namespace

QByteArray TVirtualStringTree::SaveNodes(PVirtualNode Node, std::uint64_t* TextLength)
{
    if (!IsNode(Node)) {
        if (TextLength)
            *TextLength = 0;
        return {};
    }
    const bool SaveCaptions = TreeOptions.StringOptions.Contains(toSaveCaptions);
    return WriteNodeStream(
        FStore, Node, [&](PVirtualNode Each) { return SaveCaptions ? Text(Each) : QString(); },
        [&](PVirtualNode Each, TStream& Stream) {
            if (OnSaveNode)
                OnSaveNode(this, Each, Stream);
        },
        TextLength);
}

std::unique_ptr<TNodeMimeData> TVirtualStringTree::CreateMimeData(PVirtualNode Node, QString* Why)
{
    if (!IsNode(Node)) {
        Refuse(Why, QStringLiteral("there is no node to copy"));
        return nullptr;
    }
    try {
        std::uint64_t TextLength = 0;
        const QByteArray Stream = SaveNodes(Node, &TextLength);
        auto Data = std::make_unique<TNodeMimeData>(Stream, SourceMark(this, FSerial + 1), TextLength);
        ++FSerial;
        if (Why)
            Why->clear();
        return Data;
    } catch (...) {
        Refuse(Why, ReasonFor(std::current_exception()));
        return nullptr;
    }
}

std::unique_ptr<QMimeData> TVirtualStringTree::CreateDragData(PVirtualNode Node)
{
    if (!IsNode(Node))
        return nullptr;
    QString Why;
    std::unique_ptr<QMimeData> Data;
    if (std::unique_ptr<TNodeMimeData> Whole = CreateMimeData(Node, &Why)) {
        try {
            Data = DragPayload(std::move(Whole));  // what another program can be handed
        } catch (...) {
            Why = ReasonFor(std::current_exception());
        }
    }
    if (!Data) {
        ReportFailure("Cannot drag", Why);
        return nullptr;
    }
    FDrag = {Node, FSerial};
    return Data;
}

bool TVirtualStringTree::IsFrom(const QMimeData& Data, const TSourceNodes& Source) const
{
    return Source.Node && Data.data(QString::fromLatin1(NodeSourceMimeType)) == SourceMark(this, Source.Serial);
}

bool TVirtualStringTree::InsertNodes(const QMimeData& Data, PVirtualNode Target, PVirtualNode Before, QString* Why)
{
    TInsertReport Report;
    {
        // A long paste or drop shows how far it has got; Stop ends it with nothing inserted.
        // Data is read first: the clipboard may change while the window handles events.
        TReadProgress Progress(QStringLiteral("Inserting"), QString(), 0);
        TStreamedNodes Nodes;
        try {
            if (Data.hasFormat(QString::fromLatin1(NodeStreamMimeType))) {
                Nodes = ReadNodeStream(Data.data(QString::fromLatin1(NodeStreamMimeType)));
            } else if (IsOversizedDrag(Data)) {
                return Refuse(Why, OversizedDragReason());
            } else if (HoldsFiles(Data)) {
                Nodes = ReadOutlineFiles(Data.urls(), Progress, Report);
                if (Nodes.empty() && !Report.Refusals().isEmpty())
                    return Refuse(Why, Report.Refusals().join(QStringLiteral("; ")));
            } else if (Data.hasText()) {
                Nodes = ReadPastedText(Data.text(), Progress, Report);
            } else {
                return Refuse(Why, QStringLiteral("there are no nodes or text to paste"));
            }
        } catch (const EReadStopped&) {
            return Refuse(Why, {});
        } catch (...) {
            return Refuse(Why, ReasonFor(std::current_exception()));
        }
        Progress.SetStage(QStringLiteral("Placing the nodes"), {}, qint64(Nodes.size()), true);
        const auto KeepGoing = [&](std::size_t Built) { return Progress.Update(qint64(Built), qint64(Built)); };
        if (!InsertStreamedNodes(Nodes, Target, Before, Why, KeepGoing))
            return false;
    }
    // What was left out, in one box once the nodes are in.
    if (const QString Left = Report.Text(); !Left.isEmpty())
        ShowMessage(Left);
    return true;
}

bool TVirtualStringTree::InsertStreamedNodes(const TStreamedNodes& Nodes, PVirtualNode Target, PVirtualNode Before,
                                             QString* Why)
{
    return InsertStreamedNodes(Nodes, Target, Before, Why, {});
}

bool TVirtualStringTree::InsertStreamedNodes(const TStreamedNodes& Nodes, PVirtualNode Target, PVirtualNode Before,
                                             QString* Why, const std::function<bool(std::size_t Built)>& KeepGoing)
{
    if (!Target)
        Target = FStore.Root();
    if (Before && FStore.Parent(Before) != Target)
        return Refuse(Why, QStringLiteral("the node to insert before is not a child of the target"));
    std::uint64_t MaxDepth = 0;
    std::size_t TopCount = 0;
    std::uint64_t PreviousDepth = 0;
    for (const TStreamedNode& Node : Nodes) {
        if (Node.Depth > (TopCount ? PreviousDepth + 1 : 0))
            return Refuse(Why, QStringLiteral("the nodes skip a level"));
        TopCount += Node.Depth == 0;
        PreviousDepth = Node.Depth;
        MaxDepth = std::max<std::uint64_t>(MaxDepth, Node.Depth);
    }
    if (Why)
        Why->clear();
    if (TopCount == 0)
        return true;
    const std::uint64_t Base = FStore.IsRoot(Target) ? 0 : Target->Level + 1;
    if (Base + MaxDepth > MaxNodeLevel)
        return Refuse(Why, QStringLiteral("the nodes would nest too deep"));
    if (FStore.ChildCount(Target) + std::uint64_t(TopCount) > INT_MAX)
        return Refuse(Why, QStringLiteral("the target would have too many children"));

    // Nodes that arrive without states start as AddChild's do: ticked below a ticked node.
    // (Below the top nodes, AddChild itself does that.)
    const TCheckState TopState =
        !FStore.IsRoot(Target) && Target->CheckState == csCheckedNormal ? csCheckedNormal : csUncheckedNormal;
    const PVirtualNode TopParent = FStore.IsRoot(Target) ? nullptr : Target;  // as OnInitNode sees it
    const bool Tracking = TreeOptions.AutoOptions.Contains(toAutoTristateTracking);
    // Build the new subtrees detached, so nothing the views see changes until they are whole.
    std::vector<TNodeIndex> Tops;
    bool Stopped = false;
    try {
        Tops.reserve(TopCount);
        // The nodes from the newest top node down to the newest node, one a level. A node
        // leaves it once its children are all in: restored states may disagree with each
        // other, and it then takes the state its children give it (deepest first, so each
        // child is settled before its parent), in this one pass over the nodes. The last
        // node to leave at a depth is the previous sibling of the next node there.
        using TSlotNode = TNodeStore::TSlotNode;
        std::vector<TSlotNode> Chain(std::size_t(MaxDepth) + 1);
        std::size_t Open = 0;  // Chain's first Open entries
        const auto SettleDownTo = [&](std::size_t Depth) {
            TSlotNode Left;
            for (; Open > Depth; --Open) {
                Left = Chain[Open - 1];
                const PVirtualNode Node = Left.Node;
                if (!Tracking || !Node->FirstChild)
                    continue;
                const TCheckState Derived = DerivedCheckState(FStore, Node);
                if (Open > 1)
                    Chain[Open - 2].Node->ChildWeight += Derived - Node->CheckState;
                Node->CheckState = Derived;
            }
            return Left;
        };
        const std::size_t Count = Nodes.size();
        constexpr std::size_t PollEvery = 8192;
        std::size_t NextPoll = PollEvery - 1;
        for (std::size_t I = 0; I < Count; ++I) {
            if (I == NextPoll) {
                NextPoll += PollEvery;
                if (KeepGoing && !KeepGoing(I)) {
                    Stopped = true;
                    throw EReadStopped();
                }
            }
            const TStreamedNode& Streamed = Nodes[I];
            const std::uint32_t Depth = Streamed.Depth;
            const TSlotNode After = SettleDownTo(Depth);
            PVirtualNode Parent;
            TSlotNode Made;
            if (Depth == 0) {
                Parent = nullptr;
                Tops.push_back(FStore.AddDetached(std::uint32_t(Base)));
                Made = {FStore.At(Tops.back()), Tops.back()};
                Made.Node->CheckState = TopState;
            } else {
                Parent = Chain[Depth - 1].Node;
                Made = FStore.AddDetachedChild(Chain[Depth - 1], After);
            }
            Chain[Open++] = Made;
            const PVirtualNode Node = Made.Node;
            const TCheckState Counted = Node->CheckState;  // in the parent's weight already
            InitializeNode(Node, Parent ? Parent : TopParent);
            if (OnNewText)
                OnNewText(this, Node, -1, Streamed.Caption);
            if (Streamed.HasCheck) {
                // A leaf has nothing to be mixed about: a mixed one is read as unchecked.
                const bool Leaf = I + 1 == Count || Nodes[I + 1].Depth <= Depth;
                const TCheckState Restored =
                    Leaf && Streamed.CheckState == csMixedNormal ? csUncheckedNormal : Streamed.CheckState;
                Node->CheckType = Streamed.CheckType;
                Node->CheckState = Restored;
            }
            if (Parent)  // the state may come from the stream, or a handler
                Parent->ChildWeight += Node->CheckState - Counted;
        }
        SettleDownTo(0);
        FStore.AttachAll(Tops, Target, Before);  // all or nothing; adds the tops' states to the target's weight
    } catch (...) {
        for (const TNodeIndex Slot : Tops)
            FStore.Free(Slot);
        return Refuse(Why, Stopped ? QString() : ReasonFor(std::current_exception()));
    }

    // The new subtrees are settled; the target's line follows them.
    if (Tracking)
        SyncAncestors(FStore, Target);
    if (Contains(FCut.Node, Target))  // inside the cut, they go with it on the next paste
        for (const TNodeIndex Slot : Tops)
            SetCutMarks(FStore.At(Slot), true);
    Refresh();
    NotifyStructure();
    return true;
}

bool TVirtualStringTree::MoveNode(PVirtualNode Node, PVirtualNode Target, PVirtualNode Before, QString* Why)
{
    if (!Target)
        Target = FStore.Root();
    if (!Node || FStore.IsRoot(Node))
        return Refuse(Why, QStringLiteral("there is no node to move"));
    if (Contains(Node, Target))
        return Refuse(Why, QStringLiteral("nodes cannot be moved into their own subtree"));
    if (Before && FStore.Parent(Before) != Target)
        return Refuse(Why, QStringLiteral("the node to insert before is not a child of the target"));
    if (Why)
        Why->clear();
    const PVirtualNode OldParent = FStore.Parent(Node);
    const std::uint32_t NewRow = Before ? Before->Index : FStore.ChildCount(Target);
    if (OldParent == Target && (NewRow == Node->Index || NewRow == Node->Index + 1))
        return true;  // already there
    std::uint64_t Height = 0;
    for (PVirtualNode Walk = Node; Walk; Walk = FStore.NextInSubtree(Walk, Node))
        Height = std::max<std::uint64_t>(Height, Walk->Level - Node->Level);
    if ((FStore.IsRoot(Target) ? 0 : Target->Level + 1) + Height > MaxNodeLevel)
        return Refuse(Why, QStringLiteral("the nodes would nest too deep"));

    ForgetNodesUnder(Node, TRemoval::Moved);
    FStore.Move(Node, Target, Before);  // all or nothing
    SyncAncestors(FStore, OldParent);
    SyncAncestors(FStore, Target);
    // The cut marks show what the next paste moves: nodes leaving the cut subtree stay here,
    // nodes joining it go with it. (The cut itself, or a subtree holding it, moves whole.)
    if (FCut.Node && !Contains(Node, FCut.Node)) {
        const bool InCut = Contains(FCut.Node, Node);
        if (bool(Node->CutMark) != InCut)
            SetCutMarks(Node, InCut);
    }
    FocusOutOfCollapsed(FStore.Root());  // moved under a closed node, the focus shows its row
    Refresh();
    NotifyStructure();
    return true;
}

void TVirtualStringTree::SetCutMarks(PVirtualNode Top, bool Marked)
{
    for (PVirtualNode Node = Top; Node; Node = FStore.NextInSubtree(Node, Top))
        Node->CutMark = Marked;
    if (FUpdateCount == 0)
        viewport()->update();
}

void TVirtualStringTree::ClearCutMarks()
{
    if (FCut.Node)
        SetCutMarks(FCut.Node, false);
    FCut = {};
}

PVirtualNode TVirtualStringTree::PutFocusedOnClipboard(const char* Doing)
{
    const PVirtualNode Node = FocusedNode();
    if (!Node)
        return nullptr;
    QString Why;
    std::unique_ptr<TNodeMimeData> Data = CreateMimeData(Node, &Why);
    if (!Data) {
        ReportFailure(Doing, Why);  // the clipboard and any earlier cut stay as they were
        return nullptr;
    }
    ClearCutMarks();
    if (!Data->OffersText()) {
        // Not worth a box to close, but the user should know before another program pastes nothing.
        QRect Near = GetDisplayRect(Node);  // below the copied row, or else the viewport's top
        if (!viewport()->rect().intersects(Near))
            Near = QRect(0, 0, viewport()->width(), 0);
        ShowNotice(viewport(), Near, OmittedTextNotice(Data->TextLength()));
    }
    QGuiApplication::clipboard()->setMimeData(Data.release());
    return Node;
}

bool TVirtualStringTree::CopyToClipboard() { return PutFocusedOnClipboard("Cannot copy") != nullptr; }

bool TVirtualStringTree::CutToClipboard()
{
    // Watched before the nodes go on the clipboard: after that nothing may fail, or the user
    // would be told the cut failed while its marks stayed and a paste moved the nodes.
    WatchClipboard();
    const PVirtualNode Node = PutFocusedOnClipboard("Cannot cut");
    if (!Node)
        return false;
    FCut = {Node, FSerial};
    SetCutMarks(Node, true);
    return true;
}

// Cut marks promise a move on the next paste; once a copy here or another program takes the
// clipboard, there is nothing left to move.
void TVirtualStringTree::WatchClipboard()
{
    if (FClipboardWatch)
        return;
    QClipboard* Clipboard = QGuiApplication::clipboard();
    FClipboardWatch = connect(Clipboard, &QClipboard::dataChanged, this, [this, Clipboard] {
        const QMimeData* Data = Clipboard->mimeData();
        if (FCut.Node && !(Data && IsFrom(*Data, FCut)))
            ClearCutMarks();
    });
}

bool TVirtualStringTree::PasteFromClipboard()
{
    const QMimeData* Data = QGuiApplication::clipboard()->mimeData();
    if (!Data || !(Data->hasFormat(QString::fromLatin1(NodeStreamMimeType)) || Data->hasText() || HoldsFiles(*Data)))
        return false;  // nothing to paste is no error
    const PVirtualNode Target = FocusedNode();
    if (IsFrom(*Data, FCut)) {
        // The cut nodes move; until now nothing was taken away.
        QString Why;
        if (!MoveNode(FCut.Node, Target, nullptr, &Why)) {
            ReportFailure("Cannot paste", Why);
            return false;
        }
        ClearCutMarks();
        return true;
    }
    QString Why;
    if (InsertNodes(*Data, Target, nullptr, &Why))
        return true;
    if (!Why.isEmpty())  // else the user stopped it
        ReportFailure("Cannot paste", Why);
    return false;
}
