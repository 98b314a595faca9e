// Output byte streams: what the tree hands a program's handler to append a node's bytes to.
#pragma once

#include <QByteArray>

#include <cstddef>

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
    void Write(const void* Buffer, std::size_t Count) override
    {
        FBytes.append(static_cast<const char*>(Buffer), static_cast<qsizetype>(Count));
    }
    std::size_t Position() const override { return static_cast<std::size_t>(FBytes.size()); }
    QByteArray& Bytes() { return FBytes; }

private:
    QByteArray FBytes;
};
