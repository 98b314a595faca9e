// Output byte streams: what the tree hands a program's handler to append a node's bytes to.
#pragma once

#include "memory.h"

#include <QByteArray>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <utility>

// Appends bytes at the current position, which then moves past them.
class TStream {
public:
    virtual ~TStream() = default;
    virtual void Write(const void* Buffer, std::size_t Count) = 0;
    virtual std::size_t Position() const = 0;
};

// A stream over a growing block of memory; the bytes stay readable and patchable by its owner.
class TMemoryStream final : public TStream {
public:
    void Write(const void* Buffer, std::size_t Count) override { std::memcpy(Extend(Count), Buffer, Count); }
    // Count more bytes, to be written in place at the address returned (a writer that has
    // several fields at hand makes room for them once).
    char* Extend(std::size_t Count)
    {
        // Node streams are many tiny writes: each is a plain copy into room set aside by doubling.
        // reserve() takes exactly what it is asked for, so the block is at most twice the bytes.
        // The block's address and size are kept at hand: asking the QByteArray for them checks
        // its sharing every time, a third of a tiny write's cost.
        const qsizetype Needed = FSize + static_cast<qsizetype>(Count);
        if (Needed > FRoom)
            Grow(std::max<qsizetype>(Needed, 2 * FRoom));
        return FData + std::exchange(FSize, Needed);
    }
    std::size_t Position() const override { return static_cast<std::size_t>(FSize); }
    // Room for Bytes in all, set aside at once. A big block is then mapped afresh, and
    // growing it later moves its pages instead of copying them (glibc's realloc); smaller
    // steps first would copy everything written so far at every doubling.
    void Reserve(std::size_t Bytes)
    {
        if (qsizetype(Bytes) > FBytes.size())
            Grow(qsizetype(Bytes));
    }
    char* Data() { return FData; }  // the bytes written so far, for patching in place
    QByteArray Bytes() const { return FBytes.first(FSize); }
    // The bytes written; the stream is empty afterwards. The block keeps its room (at most as
    // much again): trimming it would copy every byte once more.
    QByteArray TakeBytes()
    {
        FBytes.truncate(FSize);
        FSize = FRoom = 0;
        FData = nullptr;
        return std::exchange(FBytes, {});
    }

private:
    void Grow(qsizetype Bytes)
    {
        FBytes.reserve(Bytes);
        FBytes.resize(FBytes.capacity());
        FData = FBytes.data();
        FRoom = FBytes.size();
        // A big stream (a million nodes is over 100 MB) would otherwise take a page fault
        // every 4 KB as it is first written.
        if (FBytes.size() >= HugeFrom)
            UseHugePages(FData, std::size_t(FRoom));
    }

    static constexpr qsizetype HugeFrom = qsizetype(8) << 20;
    QByteArray FBytes;  // FSize bytes written, the rest reserved
    qsizetype FSize = 0;
    char* FData = nullptr;  // FBytes' block, not shared, FRoom bytes
    qsizetype FRoom = 0;
};
