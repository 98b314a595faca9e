// Under AddressSanitizer a pool slot that holds no node is poisoned, so reading a freed node (its
// header, or its data with the caption's reference) is reported: without it a freed slot is
// just memory inside a live chunk. Elsewhere these do nothing.
#pragma once

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
#define LISTTREE_POISON_SLOTS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LISTTREE_POISON_SLOTS 1
#endif
#endif
#ifdef LISTTREE_POISON_SLOTS
#include <sanitizer/asan_interface.h>
#endif

inline void PoisonSlots([[maybe_unused]] const void* Begin, [[maybe_unused]] std::size_t Bytes)
{
#ifdef LISTTREE_POISON_SLOTS
    ASAN_POISON_MEMORY_REGION(Begin, Bytes);
#endif
}

inline void UnpoisonSlots([[maybe_unused]] const void* Begin, [[maybe_unused]] std::size_t Bytes)
{
#ifdef LISTTREE_POISON_SLOTS
    ASAN_UNPOISON_MEMORY_REGION(Begin, Bytes);
#endif
}

// Whether a slot is poisoned (free); false where nothing is poisoned.
inline bool SlotIsPoisoned([[maybe_unused]] const void* Slot)
{
#ifdef LISTTREE_POISON_SLOTS
    return __asan_address_is_poisoned(Slot);
#else
    return false;
#endif
}
