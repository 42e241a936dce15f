// A host that keeps the rows of a menu it read by id, as Plasma's does: a layout it reads again sets the
// properties it names on the rows it has and adds those it lacks; a property a row lost goes back to its
// default only when the host is told that it was removed.
#pragma once

#include "platform/desktop/dbusmenu/DBusMenuTypes.h"

#include <map>

namespace kestrova::testing {

class RowKeepingMenuHost {
public:
    // The rows of a menu, a level of it, as a GetLayout answer gives them.
    void read(const platform::desktop::DBusMenuLayoutItem &layout) {
        m_order.clear();
        for (const auto &child : layout.children) {
            setOn(child.id, child.properties);
            m_order << child.id;
        }
    }
    // An ItemsPropertiesUpdated signal.
    void hear(const platform::desktop::DBusMenuItemPropertiesList &updated,
              const platform::desktop::DBusMenuItemPropertyNamesList &removed) {
        for (const auto &row : updated)
            setOn(row.id, row.properties);
        for (const auto &row : removed) {
            for (const QString &name : row.names)
                m_rows[row.id].remove(name);
        }
    }
    // The labels of the rows it draws of the menu it read last, in order.
    QStringList shown() const {
        QStringList shown;
        for (const int id : m_order)
            addIfDrawn(shown, m_rows.at(id));
        return shown;
    }
    // The labels of the rows of `layout` that a host reading it afresh draws, in order.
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
    void setOn(int id, const QVariantMap &properties) {
        QVariantMap &held = m_rows[id];
        for (auto property = properties.cbegin(); property != properties.cend(); ++property)
            held.insert(property.key(), property.value());
    }

    std::map<int, QVariantMap> m_rows;
    QList<int> m_order;
};

} // namespace kestrova::testing
