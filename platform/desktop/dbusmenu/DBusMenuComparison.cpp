#include "platform/desktop/dbusmenu/DBusMenuComparison.h"

#include "platform/desktop/dbusmenu/DBusMenuExporter_p.h"

namespace kestrova::platform::desktop {

void DBusMenuComparison::compare(const Rows &before, const Rows &now, std::size_t to) {
    if (before.size() != now.size()) {
        idsDiffer = looksDiffer = true;
        compared = to;
        return;
    }
    // Once both differ, the host reads the menu again whatever the rows are.
    for (; compared < to && !(idsDiffer && looksDiffer); ++compared) {
        if (before[compared].id != now[compared].id)
            idsDiffer = true;
        if (!sameProperties(before[compared].properties, now[compared].properties)) {
            looksDiffer = true;
            differing.push_back(compared);
        }
    }
    compared = std::max(compared, to);
}

bool DBusMenuComparison::askKnown(const Rows &before, std::size_t to,
                                  const std::function<bool(int)> &isKnownId) {
    for (; known < to && isEveryRowKnown; ++known)
        isEveryRowKnown = isKnownId(before[known].id);
    known = std::max(known, to);
    return isEveryRowKnown;
}

const DBusMenuComparison *DBusMenuComparison::comparedWith(const DBusMenuComparison *given,
                                                           std::uint64_t revision) {
    for (; given; given = given->earlier.get()) {
        if (given->ofRevision == revision)
            return given;
    }
    return nullptr;
}

DBusMenuComparison::Updates DBusMenuComparison::updates(const Rows &before, const Rows &now) const {
    Updates updates;
    for (const std::size_t index : differing) {
        updates.updated.append(now[index]);
        updates.bytes += DBusMenuLayoutWriter::marshalledSize(now[index].properties);
        QStringList gone;
        for (auto property = before[index].properties.cbegin(); property != before[index].properties.cend();
             ++property) {
            if (!now[index].properties.contains(property.key()))
                gone.append(property.key());
        }
        if (!gone.isEmpty())
            updates.removed.append({now[index].id, gone});
    }
    return updates;
}

} // namespace kestrova::platform::desktop
