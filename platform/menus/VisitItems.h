#pragma once

#include <cstddef>

namespace kestrova::platform {

// Runs `visit` on every item in order, asking for the memory of the items a little ahead: a long menu's
// items lie all over the heap, and each one visited would otherwise be waited for in turn.
template <typename Items, typename Visit> void forEachItem(Items &items, Visit visit) {
    constexpr std::size_t kAhead = 16;
    for (std::size_t index = 0; index < items.size(); ++index) {
        if (index + kAhead < items.size())
            __builtin_prefetch(items[index + kAhead].get(), 1);
        visit(index, items[index]);
    }
}

} // namespace kestrova::platform
