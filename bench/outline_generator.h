// Outline files for the benchmarks: deterministic by seed, UTF-16LE with FF FE, CR LF breaks.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

enum class TOutlineShape {
    Flat,      // every line top-level
    Balanced,  // random depth 0-8 as an outline allows (at most one deeper than the line before)
    Rooted,    // one top-level line with a balanced outline one level below it
    Deep,      // a chain: line i has i tabs
    BadLines,  // balanced, but 1% of the lines jump two levels deeper (and are skipped by the loader)
};

const char* ShapeName(TOutlineShape Shape);

// The file's bytes. Captions are 10-40 characters, mostly Latin, some CJK and a few outside
// the BMP (deep chains use short numbered captions, so the file is mostly indentation).
QByteArray GenerateOutline(TOutlineShape Shape, std::int64_t Lines, std::uint64_t Seed = 1);

// Every character a caption may hold.
QString CaptionCharacters();

// The path of that outline in the benchmark data directory, written on first use.
QString OutlineFile(TOutlineShape Shape, std::int64_t Lines, std::uint64_t Seed = 1);
