// Big blocks of memory and what the system is told about them. Each hint is only a hint: where
// the system has no such thing, it does nothing.
#pragma once

#include <cstddef>

// A block of at least Bytes bytes for many small records, or nullptr when there is no memory;
// FreeBlock gives it back. Where the system has huge pages, it is aligned to them and its size
// rounded up to whole ones, so that UseHugePages can back it with them.
void* AllocateBlock(std::size_t Bytes);
void FreeBlock(void* Block) noexcept;

// Asks for the first Bytes of a block to be backed by huge pages: a big block then costs a few
// page faults instead of thousands. A block from AllocateBlock gets them throughout; for any
// other block (a big QByteArray's storage) the hint covers every page it touches.
void UseHugePages(void* Block, std::size_t Bytes) noexcept;

// Gives the whole pages inside [Begin, End) back to the system. Their bytes are never read
// again (they may come back as zeros or as anything); writing to them is allowed.
void DiscardPages(void* Begin, void* End) noexcept;
