// How the rows of a menu made now differ from those a host was given.
#pragma once

#include "platform/desktop/dbusmenu/DBusMenuTypes.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace kestrova::platform::desktop {

// Found a run of rows at a time for a long menu (compare, askKnown), and kept with the revision of the rows
// compared with: a check that compares the same rows again takes what was found (comparedWith).
struct DBusMenuComparison {
    using Rows = std::vector<DBusMenuItemProperties>;

    std::size_t compared = 0;
    bool idsDiffer = false;
    bool looksDiffer = false;
    // The rows whose looks differ, by index.
    std::vector<std::size_t> differing;
    // Whether every row the host has still answers, asked of rows [0, known).
    std::size_t known = 0;
    bool isEveryRowKnown = true;
    // The revision of the rows compared with, as the exporter counts them.
    std::uint64_t ofRevision = 0;
    // What the same rows were compared with before.
    std::shared_ptr<const DBusMenuComparison> earlier;

    // Compares rows [compared, to) of `before` and `now`.
    void compare(const Rows &before, const Rows &now, std::size_t to);
    // Whether rows [known, to) of `before` still answer too, as `isKnownId` tells of their ids.
    bool askKnown(const Rows &before, std::size_t to, const std::function<bool(int)> &isKnownId);
    // Whether a host that has the rows compared with must read the menu again: a row looks otherwise, or
    // took another id while a row it has no longer answers. (Rows listed afresh as they were, under new
    // ids, while those it has still answer, leave its copy true as it is.)
    bool leavesHostBehind() const { return looksDiffer || (idsDiffer && !isEveryRowKnown); }
    // Of `given` and those before it, the one that compared the rows of `revision`; null when none did.
    static const DBusMenuComparison *comparedWith(const DBusMenuComparison *given, std::uint64_t revision);

    // The rows that look otherwise, as the host is told of them without reading the menu again: the rows
    // with their properties now, the names of the properties they lost, and about what they take in a
    // message.
    struct Updates {
        DBusMenuItemPropertiesList updated;
        DBusMenuItemPropertyNamesList removed;
        qsizetype bytes = 0;
    };
    Updates updates(const Rows &before, const Rows &now) const;
    // How the rows of `before` that `now` keeps under their ids look otherwise: the properties each set
    // anew or changed, and the names of those it lost. A layout read again cannot say that a property
    // went back to its default, and a host that keeps its rows by id keeps what it holds of a row.
    static Updates keptRowChanges(const Rows &before, const Rows &now);
};

} // namespace kestrova::platform::desktop
