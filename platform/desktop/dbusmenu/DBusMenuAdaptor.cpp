/*
 * Answers each com.canonical.dbusmenu method call by handing it unchanged to the exporter that
 * owns this adaptor, and returns the exporter's answer to the bus.
 */
#include "platform/desktop/dbusmenu/DBusMenuAdaptor.h"

#include "platform/desktop/dbusmenu/DBusMenuExporter.h"

namespace kestrova::platform::desktop {

// The exporter is both the QObject parent, which QtDBus needs to find and export this adaptor, and
// the object every call is forwarded to.
DBusMenuAdaptor::DBusMenuAdaptor(DBusMenuExporter *exporter)
    : QDBusAbstractAdaptor(exporter)
    , m_exporter(exporter) {}

// `layout` is a reference, which QtDBus sends back as a second output argument after the returned
// value.
uint DBusMenuAdaptor::GetLayout(int parentId, int recursionDepth, const QStringList &propertyNames,
                                DBusMenuLayoutItem &layout) {
    return m_exporter->GetLayout(parentId, recursionDepth, propertyNames, layout);
}

DBusMenuItemPropertiesList DBusMenuAdaptor::GetGroupProperties(const QList<int> &ids,
                                                               const QStringList &propertyNames) {
    return m_exporter->GetGroupProperties(ids, propertyNames);
}

QDBusVariant DBusMenuAdaptor::GetProperty(int id, const QString &name) {
    return m_exporter->GetProperty(id, name);
}

void DBusMenuAdaptor::Event(int id, const QString &eventId, const QDBusVariant &data, uint timestamp) {
    m_exporter->Event(id, eventId, data, timestamp);
}

QList<int> DBusMenuAdaptor::EventGroup(const DBusMenuEventList &events) {
    return m_exporter->EventGroup(events);
}

bool DBusMenuAdaptor::AboutToShow(int id) {
    return m_exporter->AboutToShow(id);
}

// `idErrors` goes back over the bus as an output argument, filled by the exporter.
QList<int> DBusMenuAdaptor::AboutToShowGroup(const QList<int> &ids, QList<int> &idErrors) {
    return m_exporter->AboutToShowGroup(ids, idErrors);
}

} // namespace kestrova::platform::desktop
