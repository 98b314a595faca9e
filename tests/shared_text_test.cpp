// Parts of a buffer that share its storage. They lean on Qt's internals, so this checks, through
// Qt's public API, that they really share, keep the buffer alive, and give back every reference.
#include "platform/shared_text.h"

#include <gtest/gtest.h>

#include <vector>

TEST(SharedText, PartsShareTheBufferKeepItAliveAndGiveBackEveryReference)
{
    if (!LISTTREE_SHARED_TEXT)
        GTEST_SKIP() << "on Qt " QT_VERSION_STR " the parts are copies: check TSharedText's use of QArrayData "
                        "against this Qt, then widen the range in shared_text.h";
    QString Buffer = QStringLiteral("alpha beta gamma");
    std::vector<QString> Parts;
    {
        TSharedText Shared(Buffer);
        for (int I = 0; I < 10'000; ++I)  // more than one batch of references
            Parts.push_back(Shared.Part(Shared.Units() + 6, 4));
        EXPECT_FALSE(Buffer.isDetached());
    }
    EXPECT_EQ(Parts.back(), "beta");
    EXPECT_EQ(Parts.front().constData(), Buffer.constData() + 6);  // a share, not a copy
    Parts.clear();
    EXPECT_TRUE(Buffer.isDetached());  // every reference came back: the buffer's own is the last

    // The buffer goes first; the part keeps the storage, as its only holder.
    QString Part;
    {
        QString Owner(100, u'x');
        TSharedText Shared(Owner);
        Part = Shared.Part(Shared.Units() + 10, 5);
    }
    EXPECT_EQ(Part, "xxxxx");
    EXPECT_TRUE(Part.isDetached());
    Part += u'y';
    EXPECT_EQ(Part, "xxxxxy");
}
