/*
 * Keeps one instance per user on the session bus. claim registers the name: it falls back to
 * primary when there is no bus or no valid reply, and a relaunch queues and turns the event loop
 * until the bus hands the name over. A second start uses askRunningInstanceToShowSettings to reach
 * the owner through the scripting service and sorts a failure into ending or silent. endOwner ends
 * an owner that /proc shows to be a copy of this program, with SIGTERM first and then SIGKILL.
 * markRelaunch and takeRelaunchMark pass the relaunch flag to a started process through its
 * environment.
 */
#include "SingleInstance.h"

#include "integration/ScriptingService.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

#include <csignal>

#include <sys/stat.h>
#include <unistd.h>

namespace kestrova {
namespace {

// The value is the relaunching process's id; takeRelaunchMark reads only whether the variable is
// set.
constexpr auto kRelaunchVariable = "KESTROVA_RELAUNCHED_FROM";

bool ownsName(QDBusConnectionInterface &bus, const QString &name, const QString &ownName) {
    const auto owner = bus.serviceOwner(name);
    // Compared with this connection's unique name, so a queued claim counts as won only once the
    // bus has moved ownership to it.
    return owner.isValid() && owner.value() == ownName;
}

// Whether `pid` runs this program (by its name, as a relaunched or reinstalled copy may run another file of
// it) for this user: no other process is ever ended for not answering.
bool isCopyOfThisProgram(pid_t pid) {
    const QString folder = QStringLiteral("/proc/%1").arg(pid);
    struct stat status = {};
    // A process of another user, or one whose /proc entry has gone, is never taken for a copy.
    if (::stat(QFile::encodeName(folder).constData(), &status) != 0 || status.st_uid != ::getuid())
        return false;
    QFile name(folder + QStringLiteral("/comm"));
    QFile ownName(QStringLiteral("/proc/self/comm"));
    if (!name.open(QIODevice::ReadOnly) || !ownName.open(QIODevice::ReadOnly))
        return false;
    // Both comm files are compared byte for byte, trailing newline included.
    return name.readAll() == ownName.readAll();
}

// Whether `pid` has ended (or is a zombie no longer running) within `limit`.
bool waitForEnd(pid_t pid, std::chrono::milliseconds limit) {
    const QDeadlineTimer deadline(limit);
    while (true) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        // With no /proc entry for the pid, the process has ended and been reaped.
        if (!stat.open(QIODevice::ReadOnly))
            return true;
        const QByteArray line = stat.readAll();
        // The name in stat is in parentheses and may itself hold ')' or spaces, so the state
        // letter is read two bytes past the last ')': for "123 (kestrova) Z 1 …" that byte is 'Z'.
        const qsizetype afterName = line.lastIndexOf(')');
        if (afterName >= 0 && afterName + 2 < line.size() && line.at(afterName + 2) == 'Z')
            return true;
        if (deadline.hasExpired())
            return false;
        // Polls every 20 ms until the deadline has passed.
        QThread::msleep(20);
    }
}

} // namespace

SingleInstance::Outcome SingleInstance::claim(QDBusConnection bus, const QString &name, bool isRelaunch,
                                              std::chrono::milliseconds waitLimit) {
    QDBusConnectionInterface *interface = bus.isConnected() ? bus.interface() : nullptr;
    // With no bus the instance runs on its own rather than refusing to start.
    if (!interface)
        return Outcome::primary;
    // A first start does not queue, so a taken name answers ServiceNotRegistered at once; a
    // relaunch queues behind the old owner.
    const auto reply = interface->registerService(name,
                                                  isRelaunch ? QDBusConnectionInterface::QueueService
                                                             : QDBusConnectionInterface::DontQueueService,
                                                  QDBusConnectionInterface::DontAllowReplacement);
    if (!reply.isValid())
        return Outcome::primary;
    if (reply.value() == QDBusConnectionInterface::ServiceRegistered)
        return Outcome::primary;
    if (reply.value() == QDBusConnectionInterface::ServiceNotRegistered)
        return Outcome::anotherIsRunning;
    // Queued: the bus hands the name over the moment the old instance's connection closes.
    QDeadlineTimer deadline(waitLimit);
    while (!ownsName(*interface, name, bus.baseService())) {
        if (deadline.hasExpired()) {
            interface->unregisterService(name);
            // Leaves the queue, so this process does not become the owner later after it has
            // reported failure.
            return Outcome::previousDidNotEnd;
        }
        // Events keep being handled between the checks of the name's owner.
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    }
    return Outcome::primary;
}

void SingleInstance::markRelaunch() {
    // Set in this process's own environment, so only processes started after this call inherit it.
    qputenv(kRelaunchVariable, QByteArray::number(QCoreApplication::applicationPid()));
}

bool SingleInstance::takeRelaunchMark() {
    const bool isRelaunch = qEnvironmentVariableIsSet(kRelaunchVariable);
    // Cleared at once, so that a process started from here is not taken for a relaunch unless
    // markRelaunch runs again.
    qunsetenv(kRelaunchVariable);
    return isRelaunch;
}

SingleInstance::Answer SingleInstance::askRunningInstanceToShowSettings(QDBusConnection bus,
                                                                        std::chrono::milliseconds limit) {
    const QString name = QString::fromLatin1(ScriptingService::kServiceName);
    // Read before the call and again after it; a missing or changed owner means the instance that
    // was asked has left the bus.
    const auto ownerAsked = bus.interface()->serviceOwner(name);
    const QDBusMessage reply =
        bus.call(QDBusMessage::createMethodCall(name, QString::fromLatin1(ScriptingService::kObjectPath),
                                                QString::fromLatin1(ScriptingService::kApplicationInterface),
                                                QStringLiteral("ShowSettings")),
                 QDBus::Block, int(limit.count()));
    // Only a proper reply counts as answered; the two known scripting errors below also count as
    // answered.
    if (reply.type() == QDBusMessage::ReplyMessage)
        return {true, false, QStringLiteral("Kestrova is already running; its settings window was opened.")};
    if (reply.errorName() == QLatin1String(ScriptingService::kNotAvailableError))
        return {true, false,
                QStringLiteral("Kestrova is already running (it has no settings window to open).")};
    // Its successor, queued for the name, runs in its place.
    if (reply.errorName() == QLatin1String(ScriptingService::kRelaunchingError))
        return {true, false, QStringLiteral("Kestrova is starting again; it runs in a moment.")};
    // The object is on the bus before the name is taken and leaves it first when the instance quits: an
    // owner without it is ending.
    const auto ownerNow = bus.interface()->serviceOwner(name);
    const bool isEnding = reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.UnknownObject") ||
                          !ownerAsked.isValid() || !ownerNow.isValid() ||
                          ownerNow.value() != ownerAsked.value();
    // Any reply that is not an error, or an error for no reply or a timeout, is reported as
    // silence with the limit in whole seconds, "5 s" for the default; any other error shows its
    // own message.
    const bool isSilent = reply.type() != QDBusMessage::ErrorMessage ||
                          reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.NoReply") ||
                          reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.Timeout");
    const QString why = isSilent ? QStringLiteral("it did not answer within %1 s")
                                       .arg(std::chrono::duration_cast<std::chrono::seconds>(limit).count())
                                 : reply.errorMessage();
    return {false, isEnding,
            QStringLiteral("Kestrova is already running, but it does not answer (%1).").arg(why)};
}

std::optional<qint64> SingleInstance::endOwner(QDBusConnection bus, const QString &name,
                                               std::chrono::milliseconds limit) {
    QDBusConnectionInterface *interface = bus.isConnected() ? bus.interface() : nullptr;
    if (!interface)
        return std::nullopt;
    const auto ownerPid = interface->servicePid(name);
    // With an invalid answer or pid 0 the bus cannot name the owner's process, so nothing is
    // ended.
    if (!ownerPid.isValid() || ownerPid.value() == 0)
        return std::nullopt;
    const auto pid = static_cast<pid_t>(ownerPid.value());
    // This process is never ended, even when it owns the name.
    if (pid == ::getpid() || !isCopyOfThisProgram(pid))
        return std::nullopt;
    // A stopped process takes its quit signal once it runs again.
    ::kill(pid, SIGTERM);
    ::kill(pid, SIGCONT);
    // Each wait gets the full limit, so with the default 3 s the process may take about 6 s to
    // end; it answers nothing if it still has not ended after SIGKILL.
    if (!waitForEnd(pid, limit)) {
        ::kill(pid, SIGKILL);
        if (!waitForEnd(pid, limit))
            return std::nullopt;
    }
    return qint64(pid);
}

} // namespace kestrova
