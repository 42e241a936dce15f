// Two real processes of the application on one private session bus: the second start leaves the first
// running, and a relaunched instance takes over only once the old one has ended.
#include "AppOnBusTest_p.h"

#include "app/SingleInstance.h"

#include "platform/testing/StatusNotifierHost.h"

#include <QDBusPendingCall>
#include <QDBusVirtualObject>
#include <QTimer>

#include <atomic>

namespace {

using kestrova::testing::kDeadlineMilliseconds;

using SingleInstanceTest = kestrova::testing::AppOnBusTest;

TEST_F(SingleInstanceTest, ASecondStartAsksTheFirstForItsSettingsAndLeavesWithoutTouchingAnything) {
    const QString application = QStringLiteral(KESTROVA_APPLICATION_PATH);
    auto first = start(application);
    ASSERT_TRUE(waitUntil([&] { return nameOwnerPid() == first->processId(); }));

    QProcess second;
    second.setProcessEnvironment(environment());
    second.start(application, {});
    ASSERT_TRUE(waitUntil([&] { return second.state() == QProcess::NotRunning; }));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    const QStringList lines =
        QString::fromUtf8(second.readAllStandardError()).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 1) << lines.join(u'\n').toStdString();
    EXPECT_TRUE(lines.front().contains(QStringLiteral("already running"))) << lines.front().toStdString();
    EXPECT_TRUE(lines.front().contains(QStringLiteral("its settings window was opened")))
        << lines.front().toStdString();

    // It counted no launch and left no crash marker: it never got as far as the settings.
    EXPECT_EQ(markers().size(), 1);
    EXPECT_EQ(nameOwnerPid(), first->processId());
    EXPECT_EQ(endWith(*first, SIGTERM), 0);
    EXPECT_EQ(storedLaunchCount(), 1);
}

TEST_F(SingleInstanceTest, ARelaunchedInstanceTakesTheNameOnceTheOldOneHasEnded) {
    const QString flag = m_home.filePath(QStringLiteral("relaunched"));
    qputenv("KESTROVA_PROBE_RELAUNCH", flag.toUtf8());
    auto first = start(QStringLiteral(KESTROVA_STARTUP_PROBE_PATH));
    qunsetenv("KESTROVA_PROBE_RELAUNCH");
    ASSERT_TRUE(first->waitForFinished(kDeadlineMilliseconds));
    EXPECT_EQ(first->exitCode(), 0);
    const qint64 firstPid = first->processId();

    qint64 secondPid = 0;
    ASSERT_TRUE(waitUntil([&] {
        secondPid = nameOwnerPid();
        return secondPid != 0 && secondPid != firstPid && hasMarkerOf(secondPid);
    }));
    EXPECT_FALSE(hasMarkerOf(firstPid));
    EXPECT_EQ(markers().size(), 1) << "one instance at a time";
    ::kill(static_cast<pid_t>(secondPid), SIGTERM);
    EXPECT_TRUE(waitUntil([&] { return !isRunning(secondPid); }));
    EXPECT_EQ(storedLaunchCount(), 2);
}

TEST_F(SingleInstanceTest, AScriptedVisibilityChangeIsStoredAndTheRelaunchedInstanceShowsIt) {
    const std::vector<kestrova::Folder> folders{makeFolder(QStringLiteral("a"), false),
                                                makeFolder(QStringLiteral("b"), true)};
    storedFolders(folders);
    auto first = start(QStringLiteral(KESTROVA_APPLICATION_PATH));
    ASSERT_TRUE(waitUntil([&] { return nameOwnerPid() == first->processId(); }));

    const QString id = folders[0].id.toString(QUuid::WithoutBraces).toUpper();
    EXPECT_EQ(gdbusCall(QStringLiteral("org.kestrova.Kestrova.FolderActions1.SetFolderVisibility"),
                        {QStringLiteral("{'folder': <['%1']>, 'hideOtherFolders': <true>}").arg(id)}),
              QStringLiteral("(4,)"));
    ASSERT_TRUE(first->waitForFinished(kDeadlineMilliseconds));
    EXPECT_EQ(first->exitCode(), 0);
    qint64 secondPid = 0;
    ASSERT_TRUE(waitUntil([&] {
        secondPid = nameOwnerPid();
        return secondPid != 0 && secondPid != first->processId() && hasMarkerOf(secondPid);
    }));

    const std::vector<kestrova::Folder> stored = storedFolders();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_TRUE(stored[0].isVisible);
    EXPECT_FALSE(stored[1].isVisible);
    const QString listed = gdbusCall(QStringLiteral("org.kestrova.Kestrova.FolderActions1.GetFolders"), {});
    EXPECT_TRUE(listed.startsWith(QStringLiteral("(4, [{"))) << listed.left(200).toStdString();
    EXPECT_TRUE(listed.contains(id));
    // Its output went to the first instance's, which is gone: ending must not die on writing there.
    ::kill(static_cast<pid_t>(secondPid), SIGTERM);
    EXPECT_TRUE(waitUntil([&] { return !isRunning(secondPid); }));
    EXPECT_TRUE(markers().isEmpty()) << markers().join(u' ').toStdString() << " first " << first->processId()
                                     << " second " << secondPid;
}

// Many folders and a panel on the bus: a call made while the status items are still being made is answered
// with every folder, and every visible folder's item is made and registered, in stored order.
TEST_F(SingleInstanceTest, ACallWhileManyFolderItemsAreMadeIsAnsweredAndEveryItemComesInOrder) {
    std::vector<kestrova::Folder> folders;
    QStringList wantedIds;
    for (int index = 0; index < 240; ++index) {
        folders.push_back(makeFolder(QStringLiteral("folder %1").arg(index), index % 8 != 3));
        if (folders.back().isVisible)
            wantedIds << QStringLiteral("org.kestrova.Kestrova-") +
                             folders.back().id.toString(QUuid::WithoutBraces);
    }
    storedFolders(folders);
    kestrova::testing::StatusNotifierHost panel(m_bus.address());
    ASSERT_TRUE(panel.start());

    auto application = start(QStringLiteral(KESTROVA_APPLICATION_PATH));
    ASSERT_TRUE(waitUntil([&] { return !panel.registeredItems().isEmpty(); }));
    ASSERT_LT(panel.registeredItems().size(), wantedIds.size()) << "the call comes while items are made";
    const QDBusPendingCall call = m_connection->asyncCall(QDBusMessage::createMethodCall(
        QStringLiteral("org.kestrova.Kestrova"), QStringLiteral("/org/kestrova/Kestrova"),
        QStringLiteral("org.kestrova.Kestrova.FolderActions1"), QStringLiteral("GetFolders")));
    ASSERT_TRUE(waitUntil([&] { return call.isFinished(); }));
    const QDBusMessage reply = call.reply();
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    ASSERT_EQ(reply.arguments().size(), 2);
    EXPECT_EQ(qdbus_cast<QList<QVariantMap>>(reply.arguments().at(1)).size(), qsizetype(folders.size()));

    ASSERT_TRUE(waitUntil([&] { return panel.registeredItems().size() >= wantedIds.size(); }));
    // Registered one after another, in the folders' order, as a panel places them.
    const QStringList services = panel.registeredItems();
    QStringList ids;
    for (const QString &service : services)
        ids << panel.properties(service).value(QStringLiteral("Id")).toString();
    EXPECT_EQ(ids, wantedIds);
    EXPECT_EQ(endWith(*application, SIGTERM), 0);
}

} // namespace

namespace {

using kestrova::SingleInstance;

TEST_F(SingleInstanceTest, ARelaunchTakesTheNameWhenTheOwnerGoesAndGivesUpAtItsTimeLimit) {
    const QString name = QStringLiteral("org.kestrova.Kestrova");
    QDBusConnection owner =
        QDBusConnection::connectToBus(m_bus.address(), QStringLiteral("single-instance-owner"));
    ASSERT_TRUE(owner.registerService(name));

    EXPECT_EQ(SingleInstance::claim(*m_connection, name, /*isRelaunch=*/false),
              SingleInstance::Outcome::anotherIsRunning);
    EXPECT_EQ(SingleInstance::claim(*m_connection, name, /*isRelaunch=*/true, std::chrono::milliseconds(0)),
              SingleInstance::Outcome::previousDidNotEnd);
    // Giving up left no place in the queue behind: the owner's leaving hands the name to nobody.
    ASSERT_TRUE(owner.unregisterService(name));
    EXPECT_FALSE(m_connection->interface()->isServiceRegistered(name).value());

    ASSERT_TRUE(owner.registerService(name));
    QTimer::singleShot(0, [&] { owner.unregisterService(name); });
    EXPECT_EQ(SingleInstance::claim(*m_connection, name, /*isRelaunch=*/true, std::chrono::hours(1)),
              SingleInstance::Outcome::primary);
    EXPECT_EQ(m_connection->interface()->serviceOwner(name).value(), m_connection->baseService());
    QDBusConnection::disconnectFromBus(QStringLiteral("single-instance-owner"));
}

} // namespace

namespace {

// The running copy as a start meets it while that copy quits: it holds the name and answers a call with the
// error `answer`, then lets the name go a moment later; without an answer it leaves the bus instead.
class QuittingCopy : public QDBusVirtualObject {
public:
    QuittingCopy(const QString &address, QString answer)
        : m_connection(QDBusConnection::connectToBus(address, QStringLiteral("quitting-copy")))
        , m_answer(std::move(answer)) {
        m_connection.registerVirtualObject(QStringLiteral("/org/kestrova/Kestrova"), this);
        EXPECT_TRUE(m_connection.registerService(QStringLiteral("org.kestrova.Kestrova")));
    }
    ~QuittingCopy() override { leave(); }

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override {
        ++calls;
        if (!m_answer.isEmpty())
            connection.send(message.createErrorReply(m_answer, QStringLiteral("as a quitting copy answers")));
        // Called on the bus's own thread: the copy leaves on the test's.
        QTimer::singleShot(m_answer.isEmpty() ? 0 : 200, this, [this] { leave(); });
        return true;
    }
    QString introspect(const QString &) const override { return {}; }

    std::atomic<int> calls = 0;

private:
    // The connection closes with its last handle.
    void leave() {
        m_connection = QDBusConnection(QString());
        QDBusConnection::disconnectFromBus(QStringLiteral("quitting-copy"));
    }

    QDBusConnection m_connection;
    QString m_answer;
};

// Started as the running copy quits (chosen from its menu, a session closing, "pkill" and start again),
// a start runs once that copy has gone, without a word and without ending it; a copy that is starting
// again is left to the copy it starts.
TEST_F(SingleInstanceTest, AStartAsTheRunningCopyQuitsRunsOnceItHasGone) {
    for (const QString &answer : {QStringLiteral("org.freedesktop.DBus.Error.UnknownObject"), QString(),
                                  QStringLiteral("org.kestrova.Kestrova.Error.Relaunching")}) {
        SCOPED_TRACE(answer.toStdString());
        const bool isRelaunching = answer.endsWith(QStringLiteral("Relaunching"));
        QuittingCopy copy(m_bus.address(), answer);
        QProcess start;
        start.setProcessEnvironment(environment());
        start.start(QStringLiteral(KESTROVA_APPLICATION_PATH), {});
        ASSERT_TRUE(waitUntil([&] {
            return (nameOwnerPid() == start.processId() && hasMarkerOf(start.processId())) ||
                   start.state() == QProcess::NotRunning;
        }));
        EXPECT_EQ(copy.calls, 1);
        EXPECT_EQ(start.state(), isRelaunching ? QProcess::NotRunning : QProcess::Running);
        if (!isRelaunching) {
            EXPECT_EQ(endWith(start, SIGTERM), 0);
        }
        EXPECT_EQ(start.exitCode(), 0);
        const QString said = QString::fromUtf8(start.readAllStandardError()).trimmed();
        EXPECT_EQ(said, isRelaunching ? QStringLiteral("Kestrova is starting again; it runs in a moment.")
                                      : QString());
    }
    EXPECT_TRUE(markers().isEmpty());
}

} // namespace
