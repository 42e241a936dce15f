/*
 * Frees the items of rows a host no longer reaches, either at once or a slice per queued turn:
 * long lists, or any given while others wait, are kept and a single letGoOfSlice is queued, which
 * frees runs from the lists' backs until both are empty, then runs the done callback.
 */
#include "platform/desktop/dbusmenu/DBusMenuItemRelease.h"

#include "platform/menus/MenuItem.h"

namespace kestrova::platform::desktop {

namespace {

template <typename List> std::size_t countOf(const std::vector<List> &lists) {
    std::size_t count = 0;
    for (const List &list : lists)
        count += list.size();
    return count;
}

// Takes up to `count` of the last entries of `lists`, emptied lists and all.
template <typename List> void takeLast(std::vector<List> &lists, std::size_t count, List &taken) {
    while (count > 0 && !lists.empty()) {
        List &last = lists.back();
        // From {[a,b],[c,d,e]} with count 4, c, d and e are taken and their list popped, then b,
        // leaving {[a]}.
        const std::size_t now = std::min(count, last.size());
        taken.insert(taken.end(), std::make_move_iterator(last.end() - std::ptrdiff_t(now)),
                     std::make_move_iterator(last.end()));
        last.resize(last.size() - now);
        count -= now;
        if (last.empty())
            lists.pop_back();
    }
}

} // namespace

void DBusMenuItemRelease::letGo(Items items) {
    // Otherwise `items` is freed here, as the parameter goes out of scope.
    if (items.size() > DBusMenuWorkQueue::kRowsPerSlice || isLettingGo())
        later(m_items, std::move(items));
}

void DBusMenuItemRelease::letGo(ListedItems listed) {
    if (listed.size() > DBusMenuWorkQueue::kRowsPerSlice || isLettingGo())
        later(m_listed, std::move(listed));
}

template <typename List> void DBusMenuItemRelease::later(std::vector<List> &lists, List list) {
    // An empty list would be waited on for ever.
    if (list.empty())
        return;
    lists.push_back(std::move(list));
    if (!std::exchange(m_isQueued, true))
        m_work.queue([this] { letGoOfSlice(); });
}

bool DBusMenuItemRelease::letGoOfAll() {
    const bool wasLettingGo = isLettingGo();
    // Freeing an item may let go of others, filling the lists again: hence the loop.
    while (isLettingGo()) {
        std::exchange(m_items, {}).clear();
        std::exchange(m_listed, {}).clear();
    }
    return wasLettingGo;
}

void DBusMenuItemRelease::letGoOfSlice() {
    // Cleared first, so a letGo made while this slice frees items queues the next one.
    m_isQueued = false;
    m_work.forATurn(0, countOf(m_items) + countOf(m_listed), [this](std::size_t from, std::size_t to) {
        Items run;
        ListedItems listedRun;
        // Each run's items are freed as the lambda returns.
        takeLast(m_items, to - from, run);
        takeLast(m_listed, to - from - run.size(), listedRun);
        return true;
    });
    if (isLettingGo()) {
        if (!std::exchange(m_isQueued, true))
            m_work.queue([this] { letGoOfSlice(); });
        return;
    }
    m_done();
}

} // namespace kestrova::platform::desktop
