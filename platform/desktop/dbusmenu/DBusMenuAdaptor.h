// The exported menu's interface on the bus.
#pragma once

#include "platform/desktop/dbusmenu/DBusMenuTypes.h"

#include <QDBusAbstractAdaptor>

namespace kestrova::platform::desktop {

class DBusMenuExporter;

// Puts com.canonical.dbusmenu (version 3) on the bus for a DBusMenuExporter, its parent: the methods, each
// answered by the exporter (which QtDBus gives the call's context, to answer later or with an error), the
// exporter's signals and the interface's properties.
class DBusMenuAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.canonical.dbusmenu")
    Q_PROPERTY(uint Version READ version)
    Q_PROPERTY(QString TextDirection READ textDirection)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(QStringList IconThemePath READ iconThemePath)

public:
    static constexpr uint kVersion = 3;

    explicit DBusMenuAdaptor(DBusMenuExporter *exporter);

    uint version() const { return kVersion; }
    QString textDirection() const { return QStringLiteral("ltr"); }
    QString status() const { return QStringLiteral("normal"); }
    QStringList iconThemePath() const { return {}; }

public Q_SLOTS:
    uint GetLayout(int parentId, int recursionDepth, const QStringList &propertyNames,
                   kestrova::platform::desktop::DBusMenuLayoutItem &layout);
    kestrova::platform::desktop::DBusMenuItemPropertiesList
    GetGroupProperties(const QList<int> &ids, const QStringList &propertyNames);
    QDBusVariant GetProperty(int id, const QString &name);
    void Event(int id, const QString &eventId, const QDBusVariant &data, uint timestamp);
    QList<int> EventGroup(const kestrova::platform::desktop::DBusMenuEventList &events);
    bool AboutToShow(int id);
    QList<int> AboutToShowGroup(const QList<int> &ids, QList<int> &idErrors);

Q_SIGNALS:
    // Emitted by the exporter.
    void ItemsPropertiesUpdated(const kestrova::platform::desktop::DBusMenuItemPropertiesList &updated,
                                const kestrova::platform::desktop::DBusMenuItemPropertyNamesList &removed);
    void LayoutUpdated(uint revision, int parent);
    void ItemActivationRequested(int id, uint timestamp);

private:
    DBusMenuExporter *m_exporter;
};

} // namespace kestrova::platform::desktop
