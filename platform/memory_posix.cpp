// Memory on POSIX systems: huge pages where Linux has them, madvise for the rest.
#include "memory.h"

#include <cstdint>
#include <cstdlib>
#include <sys/mman.h>
#include <unistd.h>

namespace {

#if defined(MADV_HUGEPAGE)
constexpr std::size_t HugePage = std::size_t(2) << 20;
#endif

std::uintptr_t RoundDown(std::uintptr_t Value, std::uintptr_t Align) { return Value / Align * Align; }
std::uintptr_t RoundUp(std::uintptr_t Value, std::uintptr_t Align) { return RoundDown(Value + Align - 1, Align); }

}  // namespace

void* AllocateBlock(std::size_t Bytes)
{
#if defined(MADV_HUGEPAGE)
    return std::aligned_alloc(HugePage, RoundUp(Bytes, HugePage));
#else
    return std::malloc(Bytes);
#endif
}

void FreeBlock(void* Block) noexcept { std::free(Block); }

void UseHugePages([[maybe_unused]] void* Block, [[maybe_unused]] std::size_t Bytes) noexcept
{
#if defined(MADV_HUGEPAGE)
    // A block from AllocateBlock is aligned and rounded to huge pages. Any other block is
    // advised on every page it touches: a big block from malloc is a mapping of its own, and
    // advising all of it keeps it one mapping, which realloc can still move instead of copy.
    const auto Page = std::uintptr_t(sysconf(_SC_PAGESIZE));
    const auto Begin = std::uintptr_t(Block);
    const std::uintptr_t From = RoundDown(Begin, Page);
    const std::uintptr_t To = Begin % HugePage ? RoundUp(Begin + Bytes, Page) : Begin + RoundUp(Bytes, HugePage);
    madvise(reinterpret_cast<void*>(From), To - From, MADV_HUGEPAGE);
#endif
}

void DiscardPages(void* Begin, void* End) noexcept
{
    const auto Page = std::uintptr_t(sysconf(_SC_PAGESIZE));
    const std::uintptr_t From = RoundUp(std::uintptr_t(Begin), Page), To = RoundDown(std::uintptr_t(End), Page);
    if (To > From)
        madvise(reinterpret_cast<void*>(From), To - From, MADV_DONTNEED);
}
