/*
 * Serves the appearance colour scheme on a test bus. start() exports this object's slots at the
 * portal path and claims the portal name, and announce() stores a new value and emits
 * SettingChanged. Read and ReadOne pass through one gate that counts each call and answers any
 * other setting with a NotFound error. Read nests the stored value in two D-Bus variants and
 * ReadOne in one.
 */
#include "platform/testing/FakeSettingsPortal.h"

namespace kestrova::testing {

namespace {
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kKey = QStringLiteral("color-scheme");
} // namespace

bool FakeSettingsPortal::start(const QDBusConnection &bus) {
    m_bus = bus;
    return m_bus.registerObject(kPath, this, QDBusConnection::ExportAllSlots) &&
           m_bus.registerService(QStringLiteral("org.freedesktop.portal.Desktop"));
}

void FakeSettingsPortal::announce(const QVariant &value, const QString &settingNamespace) {
    // Only the appearance namespace changes what later reads answer; a signal for any other
    // namespace is still sent, always with the color-scheme key.
    if (settingNamespace == QLatin1String(kNamespace))
        m_colorScheme = value;
    QDBusMessage signal = QDBusMessage::createSignal(kPath, QStringLiteral("org.freedesktop.portal.Settings"),
                                                     QStringLiteral("SettingChanged"));
    signal << settingNamespace << kKey << QVariant::fromValue(QDBusVariant(value));
    m_bus.send(signal);
}

bool FakeSettingsPortal::isColorScheme(const QString &settingNamespace, const QString &key,
                                       const QDBusMessage &call) {
    // Refused reads count too, so reads() is every call to Read or ReadOne.
    ++m_reads;
    if (settingNamespace == QLatin1String(kNamespace) && key == kKey)
        return true;
    // Delaying the reply stops the empty value returned after this from being sent, so the caller
    // receives only the error.
    call.setDelayedReply(true);
    m_bus.send(call.createErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"),
                                     QStringLiteral("Requested setting not found")));
    return false;
}

QDBusVariant FakeSettingsPortal::Read(const QString &settingNamespace, const QString &key,
                                      const QDBusMessage &call) {
    if (!isColorScheme(settingNamespace, key, call))
        return {};
    return QDBusVariant(QVariant::fromValue(QDBusVariant(m_colorScheme)));
}

QDBusVariant FakeSettingsPortal::ReadOne(const QString &settingNamespace, const QString &key,
                                         const QDBusMessage &call) {
    if (!isColorScheme(settingNamespace, key, call))
        return {};
    return QDBusVariant(m_colorScheme);
}

} // namespace kestrova::testing

#include "moc_FakeSettingsPortal.cpp"
