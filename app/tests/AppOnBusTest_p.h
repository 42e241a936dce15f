#pragma once

// The application as a real process on a private session bus of the test's own, with a connection to that
// bus and gdbus to call it the way a script does.
#include "AppProcessTest_p.h"

#include "platform/defaults/UserDefaults.h"
#include "platform/testing/PrivateSessionBus.h"
#include "store/BookmarkData.h"
#include "store/Defaults.h"
#include "store/Folder.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>

namespace kestrova::testing {

class AppOnBusTest : public AppProcessTest {
protected:
    void SetUp() override {
        AppProcessTest::SetUp();
        ASSERT_FALSE(m_bus.address().isEmpty());
        m_busAddress = m_bus.address();
        m_connection = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(m_bus.address(), QStringLiteral("app-on-bus-test")));
        ASSERT_TRUE(m_connection->isConnected());
    }
    void TearDown() override {
        m_connection.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("app-on-bus-test"));
    }

    // The process id of the application's name owner, or 0.
    qint64 nameOwnerPid() const {
        const auto pid = m_connection->interface()->servicePid(QStringLiteral("org.kestrova.Kestrova"));
        return pid.isValid() ? pid.value() : 0;
    }

    // The folders stored in the application's settings file, or (with `folders`) stores them there.
    std::vector<kestrova::Folder>
    storedFolders(std::optional<std::vector<kestrova::Folder>> folders = std::nullopt) {
        auto suite = std::make_shared<kestrova::platform::UserDefaults>(
            m_home.path() + QStringLiteral("/config/kestrova/org.kestrova.Kestrova.plist"));
        const kestrova::Defaults::Key<std::vector<kestrova::Folder>> key(QStringLiteral("folders"), {},
                                                                         suite);
        if (folders) {
            kestrova::Defaults::set(key, *folders);
            EXPECT_TRUE(suite->synchronize());
        }
        return kestrova::Defaults::get(key);
    }
    kestrova::Folder makeFolder(const QString &name, bool isVisible) const {
        const QString path = m_home.filePath(name);
        QDir().mkpath(path);
        kestrova::Folder folder(
            QUuid::createUuid(),
            kestrova::SandboxURLBookmark(kestrova::BookmarkData::create(QUrl::fromLocalFile(path))));
        folder.isVisible = isVisible;
        return folder;
    }
    // gdbus against the private bus, run while this process's event loop turns.
    QString gdbusCall(const QString &method, const QStringList &arguments) {
        QProcess process;
        process.start(QStringLiteral("gdbus"),
                      QStringList{QStringLiteral("call"), QStringLiteral("--address"), m_bus.address(),
                                  QStringLiteral("--dest"), QStringLiteral("org.kestrova.Kestrova"),
                                  QStringLiteral("--object-path"), QStringLiteral("/org/kestrova/Kestrova"),
                                  QStringLiteral("--method"), method} +
                          arguments);
        EXPECT_TRUE(waitUntil([&] { return process.state() == QProcess::NotRunning; }));
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    }

    kestrova::testing::PrivateSessionBus m_bus;
    std::unique_ptr<QDBusConnection> m_connection;
};

} // namespace kestrova::testing
