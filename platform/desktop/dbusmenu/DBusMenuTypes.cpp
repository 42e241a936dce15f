// The protocol's structures on the bus.
#include "platform/desktop/dbusmenu/DBusMenuExporter_p.h"

namespace kestrova::platform::desktop {

// Writes a node as (ia{sv}av): each child goes in wrapped in a variant, so this operator recurses
// once per level of the tree, and a deep or wide layout costs one variant per row.
QDBusArgument &operator<<(QDBusArgument &argument, const DBusMenuLayoutItem &item) {
    argument.beginStructure();
    argument << item.id << item.properties;
    // The element type is given up front so that a node with no children still carries an empty
    // array of signature av.
    argument.beginArray(QMetaType::fromType<QDBusVariant>());
    for (const DBusMenuLayoutItem &child : item.children)
        argument << QDBusVariant(QVariant::fromValue(child));
    argument.endArray();
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, DBusMenuLayoutItem &item) {
    argument.beginStructure();
    argument >> item.id >> item.properties;
    // Cleared first, so reading into a node that already held children leaves only those of this
    // message.
    item.children.clear();
    argument.beginArray();
    while (!argument.atEnd()) {
        QDBusVariant variant;
        argument >> variant;
        DBusMenuLayoutItem child;
        const QVariant value = variant.variant();
        // A child read straight off the bus comes as a QDBusArgument and is read recursively; one
        // already unpacked is copied. A variant holding neither still adds an empty node with id
        // 0, so the count of children stays that of the message.
        if (value.canConvert<QDBusArgument>())
            value.value<QDBusArgument>() >> child;
        else if (value.canConvert<DBusMenuLayoutItem>())
            child = value.value<DBusMenuLayoutItem>();
        item.children.append(child);
    }
    argument.endArray();
    argument.endStructure();
    return argument;
}

// Fields go in the order of the signatures in the header, (ia{sv}), (ias) and (isvu), and each
// reader must take them in that same order.
QDBusArgument &operator<<(QDBusArgument &argument, const DBusMenuItemProperties &item) {
    return writeStructure(argument, item.id, item.properties);
}

const QDBusArgument &operator>>(const QDBusArgument &argument, DBusMenuItemProperties &item) {
    return readStructure(argument, item.id, item.properties);
}

QDBusArgument &operator<<(QDBusArgument &argument, const DBusMenuItemPropertyNames &item) {
    return writeStructure(argument, item.id, item.names);
}

const QDBusArgument &operator>>(const QDBusArgument &argument, DBusMenuItemPropertyNames &item) {
    return readStructure(argument, item.id, item.names);
}

QDBusArgument &operator<<(QDBusArgument &argument, const DBusMenuEvent &event) {
    return writeStructure(argument, event.id, event.eventId, event.data, event.timestamp);
}

const QDBusArgument &operator>>(const QDBusArgument &argument, DBusMenuEvent &event) {
    return readStructure(argument, event.id, event.eventId, event.data, event.timestamp);
}

void registerDBusMenuTypes() {
    // C++ initialises a function-local static once, even when several threads call at the same
    // time, so the registrations run once however often this is called.
    static const bool registered = [] {
        qDBusRegisterMetaType<DBusMenuLayoutItem>();
        qDBusRegisterMetaType<DBusMenuItemProperties>();
        qDBusRegisterMetaType<DBusMenuItemPropertiesList>();
        qDBusRegisterMetaType<DBusMenuItemPropertyNames>();
        qDBusRegisterMetaType<DBusMenuItemPropertyNamesList>();
        qDBusRegisterMetaType<DBusMenuEvent>();
        qDBusRegisterMetaType<DBusMenuEventList>();
        qDBusRegisterMetaType<QList<int>>();
        // Signals are relayed by the names their parameters are declared with.
        qRegisterMetaType<DBusMenuItemPropertiesList>(
            "kestrova::platform::desktop::DBusMenuItemPropertiesList");
        qRegisterMetaType<DBusMenuItemPropertyNamesList>(
            "kestrova::platform::desktop::DBusMenuItemPropertyNamesList");
        qRegisterMetaType<DBusMenuEventList>("kestrova::platform::desktop::DBusMenuEventList");
        return true;
    }();
    Q_UNUSED(registered);
}

} // namespace kestrova::platform::desktop
