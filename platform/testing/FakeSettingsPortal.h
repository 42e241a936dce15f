#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QObject>
#include <QVariant>

namespace kestrova::testing {

// The settings part of a desktop portal ("org.freedesktop.portal.Settings") for tests and rigs on a bus of
// their own: states the "color-scheme" of "org.freedesktop.appearance" (1 dark, 2 light, 0 none). Answers
// Read with the value wrapped twice, as portals did before ReadOne, and ReadOne with it wrapped once;
// refuses every other setting, as portals do. Counts the reads.
class FakeSettingsPortal : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

public:
    static constexpr auto kNamespace = "org.freedesktop.appearance";

    explicit FakeSettingsPortal(QVariant colorScheme = QVariant::fromValue(1u))
        : m_colorScheme(std::move(colorScheme)) {}

    // Puts the portal's object and name on `bus`; false when either is taken.
    bool start(const QDBusConnection &bus);
    // Announces `value` as the setting of `settingNamespace`; for the appearance's it is also what later
    // reads answer.
    void announce(const QVariant &value, const QString &settingNamespace = QLatin1String(kNamespace));
    int reads() const { return m_reads; }

public Q_SLOTS:
    QDBusVariant Read(const QString &settingNamespace, const QString &key, const QDBusMessage &call);
    QDBusVariant ReadOne(const QString &settingNamespace, const QString &key, const QDBusMessage &call);

private:
    bool isColorScheme(const QString &settingNamespace, const QString &key, const QDBusMessage &call);

    QDBusConnection m_bus{QString()};
    QVariant m_colorScheme;
    int m_reads = 0;
};

} // namespace kestrova::testing
