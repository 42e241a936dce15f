// The application as a real process with its windows open, quit the ways a person quits it: a quit must end
// the process whatever is open, and the next start must run.
#include "AppOnBusTest_p.h"

#include "platform/desktop/dbusmenu/DBusMenuTypes.h"
#include "platform/testing/StatusNotifierHost.h"

#include <QFileInfo>

namespace {

using kestrova::platform::desktop::DBusMenuLayoutItem;
using kestrova::testing::kDeadlineMilliseconds;

const QString kDBusMenu = QStringLiteral("com.canonical.dbusmenu");
const QString kMenuPath = QStringLiteral("/MenuBar");

class QuitTest : public kestrova::testing::AppOnBusTest {
protected:
    void SetUp() override {
        AppOnBusTest::SetUp();
        kestrova::platform::desktop::registerDBusMenuTypes();
        ASSERT_TRUE(m_panel.start());
        m_windows = m_home.filePath(QStringLiteral("windows.txt"));
        qputenv("KESTROVA_PROBE_WINDOWS", m_windows.toUtf8());
    }
    void TearDown() override {
        qunsetenv("KESTROVA_PROBE_WINDOWS");
        AppOnBusTest::TearDown();
    }

    // The windows that showed so far, one line each: class, object name and title, between tabs.
    QString shownWindows() const {
        QFile file(m_windows);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // Chooses the row titled `label` of the item's exported menu as a panel does: each submenu is opened
    // (AboutToShow) and read before its rows are looked at.
    bool chooseRow(const QString &service, const QString &label, int parent = 0, int depth = 0) {
        m_panel.call(service, kMenuPath, kDBusMenu, QStringLiteral("AboutToShow"), {parent});
        const auto reply = m_panel.call(service, kMenuPath, kDBusMenu, QStringLiteral("GetLayout"),
                                        {parent, 1, QStringList()});
        if (!reply || reply->arguments().size() != 2)
            return false;
        const auto layout = qdbus_cast<DBusMenuLayoutItem>(reply->arguments().at(1));
        for (const auto &row : layout.children) {
            if (row.properties.value(QStringLiteral("label")).toString() == label)
                return m_panel
                    .call(service, kMenuPath, kDBusMenu, QStringLiteral("Event"),
                          {row.id, QStringLiteral("clicked"), QVariant::fromValue(QDBusVariant(QString())),
                           uint(0)})
                    .has_value();
        }
        for (const auto &row : layout.children) {
            if (depth < 2 &&
                row.properties.value(QStringLiteral("children-display")) == QStringLiteral("submenu") &&
                chooseRow(service, label, row.id, depth + 1))
                return true;
        }
        return false;
    }

    // Starts the application with one folder and opens the folder's configuration window from its menu and
    // the settings window from a script; answers the running process.
    std::unique_ptr<QProcess> startWithWindowsOpen(QString &service) {
        auto run = start(QStringLiteral(KESTROVA_STARTUP_PROBE_PATH));
        EXPECT_TRUE(waitUntil([&] { return !m_panel.registeredItems().isEmpty(); }));
        service = m_panel.registeredItems().value(0);
        EXPECT_TRUE(chooseRow(service, QStringLiteral("Configure Folder…")));
        EXPECT_TRUE(waitUntil([&] {
            return shownWindows().contains(QStringLiteral("FolderConfigureWindow"));
        })) << shownWindows().toStdString();
        const qsizetype shownBefore = shownWindows().count(u'\n');
        gdbusCall(QStringLiteral("org.kestrova.Kestrova.Application1.ShowSettings"), {});
        EXPECT_TRUE(waitUntil([&] { return shownWindows().count(u'\n') > shownBefore; }))
            << shownWindows().toStdString();
        return run;
    }

    kestrova::testing::StatusNotifierHost m_panel{m_bus.address()};
    QString m_windows;
};

TEST_F(QuitTest, QuitEndsTheProcessWithTheFolderAndSettingsWindowsOpenAndTheNextStartRuns) {
    storedFolders(std::vector{makeFolder(QStringLiteral("Alpha"), true)});

    // Ended by the session (SIGTERM), with both windows open.
    QString service;
    auto signalled = startWithWindowsOpen(service);
    EXPECT_EQ(endWith(*signalled, SIGTERM), 0);
    EXPECT_TRUE(markers().isEmpty()) << "the run ended cleanly";

    // Started again, the same windows open, then "Quit Kestrova" chosen in the folder's menu.
    auto quit = startWithWindowsOpen(service);
    EXPECT_EQ(nameOwnerPid(), quit->processId()) << "the second start runs";
    ASSERT_TRUE(chooseRow(service, QStringLiteral("Quit Kestrova")));
    ASSERT_TRUE(quit->waitForFinished(kDeadlineMilliseconds)) << "the process did not end";
    EXPECT_EQ(quit->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(quit->exitCode(), 0);
    EXPECT_TRUE(markers().isEmpty());
    EXPECT_FALSE(storedCrashFlag());
}

TEST_F(QuitTest, AStartBesideACopyThatNoLongerAnswersEndsItAndRunsInItsPlace) {
    const QString application = QStringLiteral(KESTROVA_APPLICATION_PATH);
    auto stuck = start(application);
    ASSERT_TRUE(waitUntil([&] { return nameOwnerPid() == stuck->processId(); }));
    // Stopped: it keeps its name on the bus and answers nothing, as a copy hung on its way out does.
    ::kill(static_cast<pid_t>(stuck->processId()), SIGSTOP);

    QProcess next;
    next.setProcessEnvironment(environment());
    next.start(application, {});
    ASSERT_TRUE(next.waitForStarted(kDeadlineMilliseconds));
    ASSERT_TRUE(waitUntil([&] { return nameOwnerPid() == next.processId(); }))
        << next.readAllStandardError().toStdString();
    ASSERT_TRUE(waitUntil([&] { return stuck->state() == QProcess::NotRunning; }))
        << "the stopped copy was not ended";
    EXPECT_TRUE(waitUntil([&] { return hasMarkerOf(next.processId()); })) << "the new start runs";
    const QString said = QString::fromUtf8(next.readAllStandardError());
    EXPECT_TRUE(said.contains(QStringLiteral("does not answer (it did not answer within 5 s)")))
        << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("runs in its place"))) << said.toStdString();
    EXPECT_EQ(endWith(next, SIGTERM), 0);
}

TEST_F(QuitTest, QuitEndsTheProcessWithAnAlertUp) {
    // A settings file that cannot be read is told in an alert as the start ends; nobody answers it here.
    const QString settings = m_home.path() + QStringLiteral("/config/kestrova/org.kestrova.Kestrova.plist");
    QDir().mkpath(QFileInfo(settings).absolutePath());
    {
        QFile file(settings);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a property list");
    }
    auto run = start(QStringLiteral(KESTROVA_STARTUP_PROBE_PATH));
    ASSERT_TRUE(waitUntil([&] { return shownWindows().contains(QStringLiteral("QMessageBox\t")); }))
        << shownWindows().toStdString();
    EXPECT_EQ(endWith(*run, SIGTERM), 0);
    EXPECT_TRUE(markers().isEmpty());
}

// Only a copy of this program is ever ended: a name held by another program leaves it running, and the
// start says what to do.
TEST_F(QuitTest, AStartBesideAnotherProgramHoldingTheNameLeavesItAndSaysSo) {
    QDBusConnection holder = QDBusConnection::connectToBus(m_bus.address(), QStringLiteral("name-holder"));
    ASSERT_TRUE(holder.registerService(QStringLiteral("org.kestrova.Kestrova")));
    QProcess next;
    next.setProcessEnvironment(environment());
    next.start(QStringLiteral(KESTROVA_APPLICATION_PATH), {});
    ASSERT_TRUE(waitUntil([&] { return next.state() == QProcess::NotRunning; }));
    EXPECT_EQ(next.exitCode(), 1);
    const QString said = QString::fromUtf8(next.readAllStandardError());
    EXPECT_TRUE(said.contains(QStringLiteral("could not be ended"))) << said.toStdString();
    EXPECT_TRUE(holder.interface()->isServiceRegistered(QStringLiteral("org.kestrova.Kestrova")).value());
    QDBusConnection::disconnectFromBus(QStringLiteral("name-holder"));
}

} // namespace
