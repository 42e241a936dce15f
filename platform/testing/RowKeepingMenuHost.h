// A host that keeps the rows of a menu it read by id, as GNOME Shell's and Plasma's do: a layout it reads
// again adds the rows it lacks, drops those it no longer finds and puts every row in its place. A row it
// already has keeps the properties it holds (GNOME Shell's), or takes those the layout names and keeps the
// rest (Qt's importer, Plasma's and LXQt's). Either way they change as ItemsPropertiesUpdated says: set to
// the values it names, back to their defaults for the names it gives as removed.
#pragma once

#include "platform/desktop/dbusmenu/DBusMenuTypes.h"

#include <map>

namespace kestrova::testing {

class RowKeepingMenuHost {
public:
    enum class Reading { keepsHeldRows, setsNamedProperties };
    explicit RowKeepingMenuHost(Reading reading = Reading::keepsHeldRows)
        : m_reading(reading) {}

    // A layout as a GetLayout answer gives it: the menu under its root, to whatever depth it was read.
    void read(const platform::desktop::DBusMenuLayoutItem &layout) {
        QList<int> &order = m_children[layout.id];
        order.clear();
        for (const auto &child : layout.children) {
            // Made afresh only when the host has no row of that id.
            const auto [held, isNew] = m_rows.try_emplace(child.id, child.properties);
            if (!isNew && m_reading == Reading::setsNamedProperties)
                held->second.insert(child.properties);
            order << child.id;
            if (!child.children.isEmpty())
                read(child);
        }
    }
    // An ItemsPropertiesUpdated signal.
    void hear(const platform::desktop::DBusMenuItemPropertiesList &updated,
              const platform::desktop::DBusMenuItemPropertyNamesList &removed) {
        for (const auto &row : updated) {
            const auto held = m_rows.find(row.id);
            if (held == m_rows.end())
                continue;
            for (auto property = row.properties.cbegin(); property != row.properties.cend(); ++property)
                held->second.insert(property.key(), property.value());
        }
        for (const auto &row : removed) {
            if (const auto held = m_rows.find(row.id); held != m_rows.end()) {
                for (const QString &name : row.names)
                    held->second.remove(name);
            }
        }
    }
    // The labels of the rows it draws under the row `parent` (0: the root), in order.
    QStringList shown(int parent = 0) const {
        QStringList shown;
        if (const auto children = m_children.find(parent); children != m_children.end()) {
            for (const int id : children->second)
                addIfDrawn(shown, m_rows.at(id));
        }
        return shown;
    }
    // The id of the row labelled `label` that it draws under `parent`; -1 when there is none.
    int idOf(int parent, const QString &label) const {
        if (const auto children = m_children.find(parent); children != m_children.end()) {
            for (const int id : children->second) {
                QStringList drawn;
                addIfDrawn(drawn, m_rows.at(id));
                if (drawn == QStringList{label})
                    return id;
            }
        }
        return -1;
    }
    // The labels of the rows under `layout` that a host reading it afresh draws, in order.
    static QStringList shownIn(const platform::desktop::DBusMenuLayoutItem &layout) {
        QStringList shown;
        for (const auto &row : layout.children)
            addIfDrawn(shown, row.properties);
        return shown;
    }

private:
    static void addIfDrawn(QStringList &shown, const QVariantMap &row) {
        if (row.value(QStringLiteral("visible"), true).toBool() &&
            row.value(QStringLiteral("type")) != QStringLiteral("separator"))
            shown << row.value(QStringLiteral("label")).toString();
    }

    Reading m_reading;
    std::map<int, QVariantMap> m_rows;
    std::map<int, QList<int>> m_children;
};

} // namespace kestrova::testing
