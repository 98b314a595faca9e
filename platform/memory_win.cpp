// Memory on Windows. Large pages need a privilege ordinary users lack, so blocks come from the
// heap as they are.
#include "memory.h"

#include <windows.h>

#include <cstdint>
#include <cstdlib>

namespace {
std::uintptr_t RoundDown(std::uintptr_t Value, std::uintptr_t Align) { return Value / Align * Align; }
std::uintptr_t RoundUp(std::uintptr_t Value, std::uintptr_t Align) { return RoundDown(Value + Align - 1, Align); }
}  // namespace

void* AllocateBlock(std::size_t Bytes) { return std::malloc(Bytes); }

void FreeBlock(void* Block) noexcept { std::free(Block); }

void UseHugePages(void*, std::size_t) noexcept {}

void DiscardPages(void* Begin, void* End) noexcept
{
    SYSTEM_INFO Info;
    GetSystemInfo(&Info);
    const std::uintptr_t From = RoundUp(std::uintptr_t(Begin), Info.dwPageSize);
    const std::uintptr_t To = RoundDown(std::uintptr_t(End), Info.dwPageSize);
    if (To <= From)
        return;
    // MEM_RESET drops the contents; unlocking pages that are not locked takes them out of the
    // working set at once instead of whenever memory runs short.
    void* Pages = reinterpret_cast<void*>(From);
    if (VirtualAlloc(Pages, To - From, MEM_RESET, PAGE_READWRITE))
        VirtualUnlock(Pages, To - From);
}
