// How the tree makes and destroys the user-data record that lives in every node.
#pragma once

#include <QString>

#include <cstddef>
#include <new>
#include <type_traits>

struct TNodeDataType {
    std::size_t Size;
    std::size_t Align;
    void (*Construct)(void* Where);  // value-initialises: a record starts zeroed / empty
    void (*Destroy)(void* Where);

    template <typename T>
    static TNodeDataType Of()
    {
        static_assert(std::is_nothrow_default_constructible_v<T>);
        return {sizeof(T), alignof(T), [](void* Where) { ::new (Where) T(); },
                [](void* Where) { static_cast<T*>(Where)->~T(); }};
    }
};

// Until a tree is told otherwise, each node has room for one string reference.
struct TDefaultNodeData {
    QString Text;
};
