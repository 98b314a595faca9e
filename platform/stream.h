// Output byte streams: what the tree hands a program's handler to append a node's bytes to.
#pragma once

#include <QByteArray>

#include <cstddef>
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
    // Node streams are many tiny writes; QByteArray's own geometric growth keeps each amortised O(1).
    void Write(const void* Buffer, std::size_t Count) override
    {
        FBytes.append(static_cast<const char*>(Buffer), static_cast<qsizetype>(Count));
    }
    std::size_t Position() const override { return static_cast<std::size_t>(FBytes.size()); }
    char* Data() { return FBytes.data(); }  // the bytes written so far, for patching in place
    QByteArray Bytes() const { return FBytes; }
    // The bytes, without the room kept for growth; the stream is empty afterwards.
    QByteArray TakeBytes()
    {
        FBytes.squeeze();
        return std::exchange(FBytes, {});
    }

private:
    QByteArray FBytes;
};
