/*
 * Compares the rows a host was given with the rows made now, and turns the differences into
 * updates the host can apply. compare and askKnown each keep a cursor (compared, known), so a long
 * menu can be checked a slice at a time over several calls, each call going on where the last one
 * stopped. updates sends whole rows whose looks differ, by index. keptRowChanges matches rows by
 * id and sends only the properties that changed, with the names of those lost.
 */
#include "platform/desktop/dbusmenu/DBusMenuComparison.h"

#include "platform/desktop/dbusmenu/DBusMenuExporter_p.h"

namespace kestrova::platform::desktop {
namespace {

// The names of the properties of `before` that `now` has not.
QStringList lostProperties(const QVariantMap &before, const QVariantMap &now) {
    QStringList gone;
    for (auto property = before.cbegin(); property != before.cend(); ++property) {
        if (!now.contains(property.key()))
            gone.append(property.key());
    }
    return gone;
}

} // namespace

void DBusMenuComparison::compare(const Rows &before, const Rows &now, std::size_t to) {
    // Rows of unequal count cannot be matched by index: both flags are set, and no index is added
    // to differing.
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
    // Rows up to `to` count as compared even when the loop stopped early. Example: compared 3, to
    // 10, both flags set at row 5, so the loop ends at 6 and this sets compared to 10.
    compared = std::max(compared, to);
}

bool DBusMenuComparison::askKnown(const Rows &before, std::size_t to,
                                  const std::function<bool(int)> &isKnownId) {
    // The first unknown id ends the loop, and later calls then ask nothing more.
    for (; known < to && isEveryRowKnown; ++known)
        isEveryRowKnown = isKnownId(before[known].id);
    known = std::max(known, to);
    return isEveryRowKnown;
}

const DBusMenuComparison *DBusMenuComparison::comparedWith(const DBusMenuComparison *given,
                                                           std::uint64_t revision) {
    // Walks back through the earlier chain, newest first.
    for (; given; given = given->earlier.get()) {
        if (given->ofRevision == revision)
            return given;
    }
    return nullptr;
}

DBusMenuComparison::Updates DBusMenuComparison::updates(const Rows &before, const Rows &now) const {
    Updates updates;
    // Indexes are valid in both lists, since compare records them only when the counts are equal.
    for (const std::size_t index : differing) {
        updates.updated.append(now[index]);
        updates.bytes += DBusMenuLayoutWriter::marshalledSize(now[index].properties);
        const QStringList gone = lostProperties(before[index].properties, now[index].properties);
        if (!gone.isEmpty())
            updates.removed.append({now[index].id, gone});
    }
    return updates;
}

DBusMenuComparison::Updates DBusMenuComparison::keptRowChanges(const Rows &before, const Rows &now) {
    Updates updates;
    // Most rows stand where they stood: looked up by id only when one moved.
    QHash<int, const QVariantMap *> byId;
    for (std::size_t index = 0; index < now.size(); ++index) {
        const DBusMenuItemProperties &row = now[index];
        const QVariantMap *was = nullptr;
        // The id map is built lazily, on the first row that moved; ids new to `now` find no entry.
        if (index < before.size() && before[index].id == row.id) {
            was = &before[index].properties;
        } else {
            if (byId.isEmpty()) {
                byId.reserve(qsizetype(before.size()));
                for (const DBusMenuItemProperties &earlier : before)
                    byId.insert(earlier.id, &earlier.properties);
            }
            was = byId.value(row.id);
        }
        if (!was || sameProperties(*was, row.properties))
            continue;
        QVariantMap changed;
        for (auto property = row.properties.cbegin(); property != row.properties.cend(); ++property) {
            // Example: was {label "A", enabled false}, now {label "B"}, so changed is {label "B"}
            // and gone is [enabled].
            if (const auto earlier = was->constFind(property.key());
                earlier == was->cend() || *earlier != property.value())
                changed.insert(property.key(), property.value());
        }
        if (!changed.isEmpty()) {
            updates.bytes += DBusMenuLayoutWriter::marshalledSize(changed);
            updates.updated.append({row.id, std::move(changed)});
        }
        if (QStringList gone = lostProperties(*was, row.properties); !gone.isEmpty())
            updates.removed.append({row.id, std::move(gone)});
    }
    return updates;
}

} // namespace kestrova::platform::desktop
