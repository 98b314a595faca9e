// What the benchmark files share: resident memory, the huge-run switch, a loaded main window.
#pragma once

#include "Unit1.h"
#include "outline_generator.h"

#include <cstddef>
#include <cstdint>
#include <memory>

// Resident memory of this process in bytes, after handing freed heap back to the system so
// earlier benchmarks do not lend this one their pages.
std::int64_t ResidentBytes();

// LISTTREE_BENCH_HUGE=1 adds the 16M-line runs (about 1 GB of file each, a few minutes).
bool HugeRuns();

// The main window with Shape/Lines loaded; the message box counts instead of showing.
std::unique_ptr<TForm1> LoadedForm(TOutlineShape Shape, std::int64_t Lines);

// Counts message boxes for as long as it lives.
class TMessageCounter {
public:
    TMessageCounter();
    ~TMessageCounter();
    std::int64_t Count = 0;
};
