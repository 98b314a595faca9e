// The outline generator: a small PRNG, captions, and the depth rules of each shape.
#include "outline_generator.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <stdexcept>

namespace {

// splitmix64: tiny, fast, and the same sequence on every platform and compiler.
class TRandom {
public:
    explicit TRandom(std::uint64_t Seed) : FState(Seed) {}
    std::uint64_t Next()
    {
        // The state only ever steps by this constant, wrapping at 64 bits. The mixing below works
        // on a copy, so equal seeds give equal sequences.
        std::uint64_t Z = (FState += 0x9E3779B97F4A7C15ull);
        Z = (Z ^ (Z >> 30)) * 0xBF58476D1CE4E5B9ull;
        Z = (Z ^ (Z >> 27)) * 0x94D049BB133111EBull;
        return Z ^ (Z >> 31);
    }
    // Uniform in [Low, High].
    int Between(int Low, int High) { return Low + int(Next() % std::uint64_t(High - Low + 1)); }

private:
    std::uint64_t FState;
};

// Builds the file in memory as UTF-16 code units. The constructor puts the byte order mark first,
// so whatever is written later follows it.
class TWriter {
public:
    explicit TWriter(std::int64_t ExpectedUnits) { FBytes.reserve(ExpectedUnits * 2 + 2); Unit(0xFEFF); }
    void Unit(char16_t U)
    {
        // Low byte first by shifting, not by copying memory, so the bytes are little-endian on any
        // host: 0xFEFF becomes FF FE.
        FBytes.append(char(U & 0xFF));
        FBytes.append(char(U >> 8));
    }
    void Tabs(int Count)
    {
        for (int i = 0; i < Count; ++i)
            Unit(u'\t');
    }
    void Break() { Unit(u'\r'); Unit(u'\n'); }
    void Ascii(const char* Text)
    {
        for (; *Text; ++Text)
            Unit(char16_t(*Text));
    }
    // Moves the buffer out, so this must be the last call on a writer.
    QByteArray Take() { return std::move(FBytes); }

private:
    QByteArray FBytes;
};

// What captions are made of: Latin letters and digits, CJK ideographs, pictographs outside the BMP.
constexpr char Latin[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 ";
constexpr char16_t FirstCjk = 0x4E00, LastCjk = 0x9FFF;
constexpr char32_t FirstPictograph = 0x1F300, LastPictograph = 0x1F64F;

void Pictograph(TWriter& Out, char32_t Code)
{
    // The surrogate pair, high half first: 0x1F300 less 0x10000 is 0xF300, whose upper bits give
    // D83C and lower ten bits DF00.
    Out.Unit(char16_t(0xD800 + ((Code - 0x10000) >> 10)));
    Out.Unit(char16_t(0xDC00 + ((Code - 0x10000) & 0x3FF)));
}

// 10-40 characters: 88% Latin letters and digits, 10% CJK, 2% outside the BMP (two code units).
void Caption(TWriter& Out, TRandom& Random)
{
    const int Length = Random.Between(10, 40);
    for (int i = 0; i < Length; ++i) {
        const int Kind = Random.Between(0, 99);
        if (Kind < 88) {
            // The array's size includes its closing zero, hence the 2: 63 characters take 64
            // bytes, and the last index is 62.
            char16_t C = char16_t(Latin[Random.Between(0, int(sizeof Latin) - 2)]);
            if (i == 0 && C == u' ')
                C = u'x';  // a leading blank would read as indentation
            Out.Unit(C);
        } else if (Kind < 98) {
            Out.Unit(char16_t(Random.Between(FirstCjk, LastCjk)));
        } else {
            Pictograph(Out, char32_t(Random.Between(int(FirstPictograph), int(LastPictograph))));
        }
    }
}

}  // namespace

// These names go into the data files' names, so renaming a shape makes its files be generated
// anew.
const char* ShapeName(TOutlineShape Shape)
{
    switch (Shape) {
    case TOutlineShape::Flat: return "flat";
    case TOutlineShape::Balanced: return "balanced";
    case TOutlineShape::Rooted: return "rooted";
    case TOutlineShape::Deep: return "deep";
    case TOutlineShape::BadLines: return "badlines";
    }
    return "?";
}

QByteArray GenerateOutline(TOutlineShape Shape, std::int64_t Lines, std::uint64_t Seed)
{
    TRandom Random(Seed);
    // Code units to reserve, an estimate that need not be exact. A deep outline's tabs grow with
    // the square of its lines: 3 lines hold 0 + 1 + 2 tabs.
    const std::int64_t Expected = Shape == TOutlineShape::Deep ? Lines * (Lines + 1) / 2 + Lines * 8 : Lines * 34;
    TWriter Out(Expected);
    int Level = 0;  // of the last line a loader accepts
    for (std::int64_t i = 0; i < Lines; ++i) {
        switch (Shape) {
        case TOutlineShape::Flat:
            Caption(Out, Random);
            break;
        case TOutlineShape::Deep:
            Out.Tabs(int(i));
            Out.Unit(u'n');
            Out.Ascii(std::to_string(i).c_str());
            break;
        case TOutlineShape::Balanced:
        case TOutlineShape::Rooted:
        case TOutlineShape::BadLines: {
            const int Base = Shape == TOutlineShape::Rooted ? 1 : 0;
            if (Shape == TOutlineShape::Rooted && i == 0) {
                Out.Ascii("root");
                break;
            }
            if (Shape == TOutlineShape::BadLines && i > 0 && Random.Between(0, 99) == 0) {
                Out.Tabs(Base + Level + 2);  // reported and skipped; Level stays
            } else {
                // At most one deeper than the last accepted line and never beyond 8: after level 3
                // the range is 0 to 4, after level 8 it is 0 to 8.
                Level = i == 0 ? 0 : Random.Between(0, std::min(Level + 1, 8));
                Out.Tabs(Base + Level);
            }
            Caption(Out, Random);
            break;
        }
        }
        Out.Break();
    }
    return Out.Take();
}

QString OutlineFile(TOutlineShape Shape, std::int64_t Lines, std::uint64_t Seed)
{
    QString Dir = qEnvironmentVariable("LISTTREE_BENCH_DATA");
    if (Dir.isEmpty())
        Dir = QDir::tempPath() + QStringLiteral("/listtree-bench");
    QDir().mkpath(Dir);
    const QString Path =
        QStringLiteral("%1/%2-%3-%4.txt").arg(Dir, QString::fromLatin1(ShapeName(Shape))).arg(Lines).arg(Seed);
    // An existing file is returned without a look at its contents. After a change to the
    // generator, old files stay in use until they are deleted.
    if (QFileInfo::exists(Path))
        return Path;
    // The final name appears only on commit, so an interrupted run leaves no partial file for the
    // check above to accept.
    QSaveFile File(Path);
    if (!File.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot write " + Path.toStdString());
    File.write(GenerateOutline(Shape, Lines, Seed));
    // A failed write also shows up here, since commit then returns false.
    if (!File.commit())
        throw std::runtime_error("cannot write " + Path.toStdString());
    return Path;
}

QString CaptionCharacters()
{
    QString Characters = QString::fromLatin1(Latin);
    for (char16_t C = FirstCjk; C <= LastCjk; ++C)
        Characters += QChar(C);
    // Each of these adds two code units, so the string is longer than its count of characters and
    // must not be cut between the halves of a pair.
    for (char32_t C = FirstPictograph; C <= LastPictograph; ++C)
        Characters += QString::fromUcs4(&C, 1);
    return Characters;
}
