// The structures of the com.canonical.dbusmenu protocol as they go over the bus, for the exporter and for
// the programs that read its answers.
#pragma once

#include <QDBusArgument>
#include <QDBusVariant>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace kestrova::platform::desktop {

// The D-Bus shapes of the exported menu: (ia{sv}av), (ia{sv}), (ias) and (isvu).
struct DBusMenuLayoutItem {
    int id = 0;
    QVariantMap properties;
    QList<DBusMenuLayoutItem> children;
};
struct DBusMenuItemProperties {
    int id = 0;
    QVariantMap properties;
};
struct DBusMenuItemPropertyNames {
    int id = 0;
    QStringList names;
};
struct DBusMenuEvent {
    int id = 0;
    QString eventId;
    QDBusVariant data;
    uint timestamp = 0;
};
using DBusMenuItemPropertiesList = QList<DBusMenuItemProperties>;
using DBusMenuItemPropertyNamesList = QList<DBusMenuItemPropertyNames>;
using DBusMenuEventList = QList<DBusMenuEvent>;

QDBusArgument &operator<<(QDBusArgument &argument, const DBusMenuLayoutItem &item);
const QDBusArgument &operator>>(const QDBusArgument &argument, DBusMenuLayoutItem &item);
QDBusArgument &operator<<(QDBusArgument &argument, const DBusMenuItemProperties &item);
const QDBusArgument &operator>>(const QDBusArgument &argument, DBusMenuItemProperties &item);
QDBusArgument &operator<<(QDBusArgument &argument, const DBusMenuItemPropertyNames &item);
const QDBusArgument &operator>>(const QDBusArgument &argument, DBusMenuItemPropertyNames &item);
QDBusArgument &operator<<(QDBusArgument &argument, const DBusMenuEvent &event);
const QDBusArgument &operator>>(const QDBusArgument &argument, DBusMenuEvent &event);

// Registers the types above with QtDBus; called by the exporter, and by clients that read its replies.
void registerDBusMenuTypes();

} // namespace kestrova::platform::desktop

Q_DECLARE_METATYPE(kestrova::platform::desktop::DBusMenuLayoutItem)
Q_DECLARE_METATYPE(kestrova::platform::desktop::DBusMenuItemProperties)
Q_DECLARE_METATYPE(kestrova::platform::desktop::DBusMenuItemPropertyNames)
Q_DECLARE_METATYPE(kestrova::platform::desktop::DBusMenuEvent)
