// Parts of a buffer that share its storage: the one place that reaches past Qt's public API.
#include "shared_text.h"

#include "memory.h"

#include <climits>

TSharedText::TSharedText(QString& Buffer) : FBuffer(Buffer) { FBuffer.detach(); }

TSharedText::~TSharedText()
{
#if LISTTREE_SHARED_TEXT
    if (FCredit)
        FBuffer.data_ptr().d_ptr()->ref_.fetchAndSubRelaxed(FCredit);  // the buffer's own reference stays
#endif
}

char16_t* TSharedText::Units()
{
#if LISTTREE_SHARED_TEXT
    return FBuffer.data_ptr().data();
#else
    return reinterpret_cast<char16_t*>(FBuffer.data());  // parts are copies: never shared
#endif
}

QString TSharedText::PartTakingReferences(const char16_t* Begin, qsizetype Size)
{
#if LISTTREE_SHARED_TEXT
    if (Size == 0)
        return {};
    constexpr int Batch = 4096;
    // Each part holds a reference on the storage. Taking them a batch at a time spares a
    // locked increment per part; the count only ever runs ahead of the real holders, and
    // what is left over goes back in the destructor.
    QTypedArrayData<char16_t>* Storage = FBuffer.data_ptr().d_ptr();
    if (FCredit == 0) {
        if (FTaken >= INT_MAX - 2 * Batch)  // the count is an int: past that, parts are copies
            return QString(reinterpret_cast<const QChar*>(Begin), Size);
        Storage->ref_.fetchAndAddRelaxed(Batch);
        FCredit = Batch;
        FTaken += Batch;
    }
    --FCredit;
    return QString(QString::DataPointer(Storage, const_cast<char16_t*>(Begin), Size));
#else
    return QString(reinterpret_cast<const QChar*>(Begin), Size);
#endif
}

void TSharedText::ReleaseAfter(const char16_t* End)
{
#if LISTTREE_SHARED_TEXT
    FBuffer.data_ptr().d_ptr()->ref_.fetchAndSubRelaxed(FCredit);
    FCredit = 0;
    if (FBuffer.isDetached())
        return;  // no part holds the buffer: it goes with its owner
    char16_t* Start = FBuffer.data_ptr().data();
    const qsizetype Room = FBuffer.capacity() - FBuffer.data_ptr().freeSpaceAtBegin();
    DiscardPages(Start + (End - Start), Start + Room);
#else
    (void)End;
#endif
}
