// Strings cut out of one buffer that share its storage instead of owning copies.
//
// A million captions cut from a loaded file would otherwise cost a million allocations: twice
// the load time and a third more memory (measured on a 1M-line outline). Qt has no public way
// to let a string own a share of another string's buffer: QString::fromRawData shares without
// owning, so its copies dangle once the buffer goes. So this goes through Qt's own sharing:
// each part is a QString over the buffer's QArrayData that holds one of its references, and
// the buffer lives until the last part goes. That leans on Qt 6's QArrayData (its ref_ count)
// and QString's DataPointer constructor, which are the same in Qt 6.4, 6.8 and 6.11 (checked in
// their headers); on a Qt outside that range the parts are plain copies (right, but a load
// takes twice as long), and the shared-text test says so and is skipped until someone checks
// that Qt and widens the range.
#pragma once

#include <QString>
#include <QtGlobal>

#if QT_VERSION >= QT_VERSION_CHECK(6, 4, 0) && QT_VERSION < QT_VERSION_CHECK(6, 12, 0)
#define LISTTREE_SHARED_TEXT 1  // the Qts this was checked against
#else
#define LISTTREE_SHARED_TEXT 0
#endif

class TSharedText {
public:
    // Buffer is detached here and must not be resized or reassigned while this lives.
    explicit TSharedText(QString& Buffer);
    ~TSharedText();  // hands back the references taken in advance and not handed out
    TSharedText(const TSharedText&) = delete;
    TSharedText& operator=(const TSharedText&) = delete;

    // The buffer's units, writable in place (the buffer's own data() would copy them once
    // parts share the storage).
    char16_t* Units();

    // A string of Size units at Begin, which lies in the buffer; it keeps the buffer alive.
    // Inline while references taken in advance last (a load makes a part a line); this and
    // shared_text.cpp are the one place that reaches past Qt's public API.
    QString Part(const char16_t* Begin, qsizetype Size)
    {
#if LISTTREE_SHARED_TEXT
        if (FCredit > 0 && Size > 0) {
            --FCredit;
            return QString(QString::DataPointer(FBuffer.data_ptr().d_ptr(), const_cast<char16_t*>(Begin), Size));
        }
#endif
        return PartTakingReferences(Begin, Size);
    }

    // Once the last part is made, and only if parts hold the buffer: gives the whole pages of
    // its storage from End on back to the system (nothing past End is read again).
    void ReleaseAfter(const char16_t* End);

private:
    QString PartTakingReferences(const char16_t* Begin, qsizetype Size);

    QString& FBuffer;
    int FCredit = 0;       // references taken on the storage in advance, not yet handed out;
                           // only while FTaken stays clear of the int's limit
    qsizetype FTaken = 0;  // references taken on the storage in all, handed out or not
};
