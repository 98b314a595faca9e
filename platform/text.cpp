// Decoding and splitting outline text.
#include "text.h"

#include "files.h"

#include <QtEndian>


void TStringList::LoadFromStream(TFileStream& Stream, TEncoding)
{
    const qint64 Size = Stream.Size();
    // Read straight into the string's storage: on little-endian machines the file's bytes
    // already are the code units.
    QString Text((Size + 1) / 2, Qt::Uninitialized);
    const qint64 Got = Stream.Read(Text.data(), Size);
    Text.truncate(Got / 2);  // a shorter read when the file shrank; an odd last byte goes
    if constexpr (Q_BYTE_ORDER == Q_BIG_ENDIAN) {
        char16_t* Units = reinterpret_cast<char16_t*>(Text.data());
        for (qsizetype i = 0; i < Text.size(); ++i)
            Units[i] = qFromLittleEndian(Units[i]);
    }
    SetText(std::move(Text));
}

void TStringList::SetText(QString Text)
{
    FText = std::move(Text);
    FPos = !FText.isEmpty() && FText.front() == QChar(0xFEFF) ? 1 : 0;
    FEnd = QStringView(FText).indexOf(QChar(0), FPos);
    if (FEnd < 0)
        FEnd = FText.size();
}

bool TStringList::NextLine(QStringView& Line)
{
    if (FPos >= FEnd)
        return false;
    const char16_t* Units = reinterpret_cast<const char16_t*>(FText.constData());
    qsizetype Stop = FPos;
    while (Stop < FEnd && Units[Stop] != u'\r' && Units[Stop] != u'\n')
        ++Stop;
    Line = QStringView(Units + FPos, Stop - FPos);
    FPos = Stop + 1;
    if (Stop < FEnd && Units[Stop] == u'\r' && FPos < FEnd && Units[FPos] == u'\n')
        ++FPos;
    return true;
}

QString TStringList::Share(QStringView Part) const
{
    if (Part.isEmpty())
        return {};
    QString::DataPointer Shared = FText.data_ptr();  // takes a reference on the storage
    Shared.setBegin(const_cast<char16_t*>(reinterpret_cast<const char16_t*>(Part.data())));
    Shared.size = Part.size();
    return QString(std::move(Shared));
}
