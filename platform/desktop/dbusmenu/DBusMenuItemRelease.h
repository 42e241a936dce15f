// Items a host may no longer choose, let go of over turns.
#pragma once

#include "platform/desktop/dbusmenu/DBusMenuRowMaker.h"
#include "platform/desktop/dbusmenu/DBusMenuWorkQueue.h"

#include <functional>
#include <memory>
#include <vector>

namespace kestrova::platform {
class MenuItem;
} // namespace kestrova::platform

namespace kestrova::platform::desktop {

// A long folder's rows take tens of milliseconds to free: more than a slice of them, or any while some are
// still to go, are let go of a slice per turn as queued work, the last given first. An item that goes may
// release others, whose closures may look at the exporter: each run is taken out of the lists first.
class DBusMenuItemRelease {
public:
    using Items = std::vector<std::shared_ptr<MenuItem>>;
    using ListedItems = DBusMenuRowMaker::ListedItems;

    // `done` runs once the last of a release over turns went.
    DBusMenuItemRelease(DBusMenuWorkQueue &work, std::function<void()> done)
        : m_work(work)
        , m_done(std::move(done)) {}

    void letGo(Items items);
    // A job's items, kept as they are: made into another list, a long menu's would be moved whole on one
    // turn.
    void letGo(ListedItems listed);
    bool isLettingGo() const { return !m_items.empty() || !m_listed.empty(); }
    // Lets go of everything left at once, as the exporter ends; whether anything was.
    bool letGoOfAll();

private:
    template <typename List> void later(std::vector<List> &lists, List list);
    void letGoOfSlice();

    DBusMenuWorkQueue &m_work;
    std::function<void()> m_done;
    // Lists of items let go of, each whole as it was given.
    std::vector<Items> m_items;
    std::vector<ListedItems> m_listed;
    bool m_isQueued = false;
};

} // namespace kestrova::platform::desktop
