// The tree's option sets, with the defaults a new tree starts with.
#pragma once

#include <cstdint>
#include <initializer_list>

// A small set of enumeration values, in the style of the option sets it stands for.
template <typename E>
class TSet {
public:
    constexpr TSet() = default;
    constexpr TSet(std::initializer_list<E> Values)
    {
        for (E Value : Values)
            FBits |= Bit(Value);
    }
    constexpr bool Contains(E Value) const { return FBits & Bit(Value); }
    constexpr TSet& operator+=(E Value) { FBits |= Bit(Value); return *this; }
    constexpr TSet& operator-=(E Value) { FBits &= ~Bit(Value); return *this; }
    constexpr bool operator==(const TSet&) const = default;

private:
    static constexpr std::uint32_t Bit(E Value) { return 1u << static_cast<unsigned>(Value); }
    std::uint32_t FBits = 0;
};

enum TVTMiscOption {
    toAcceptOLEDrop,        // drops from outside the tree are taken
    toCheckSupport,         // nodes show their check boxes
    toFullRepaintOnResize,  // a resize repaints every row, not only the uncovered area
    toToggleOnDblClick,     // a double click expands or collapses a node
    toWheelPanning,         // dragging with the middle button scrolls the tree
};
enum TVTAutoOption {
    toAutoDropExpand,          // a collapsed node opens when a drag hovers over it for a second
    toAutoScrollOnExpand,      // an expanded node scrolls its new children into view
    toAutoTristateTracking,    // ticks carry down to the subtree and up as mixed states
};
enum TVTStringOption {
    toSaveCaptions,            // streams carry each node's caption
};

struct TStringTreeOptions {
    TSet<TVTMiscOption> MiscOptions{toAcceptOLEDrop, toFullRepaintOnResize, toToggleOnDblClick, toWheelPanning};
    TSet<TVTAutoOption> AutoOptions{toAutoDropExpand, toAutoScrollOnExpand, toAutoTristateTracking};
    TSet<TVTStringOption> StringOptions{toSaveCaptions};
};
