/*
 * Turns launch at login on and off through a desktop entry in the user's autostart folder. Turned
 * on, it writes an entry whose Exec starts this program. Turned off, it removes that entry, or
 * writes a Hidden one when a system autostart folder has an entry of the same name that would
 * otherwise still apply. isEnabled reads the file back and counts it only when it starts this very
 * program. setEnabled signals the Observable before and after the change, then passes the value to
 * every live subscriber the Publisher holds.
 */
#include "Bootwick.h"

#include "DesktopEntry.h"

#include "foundation/app/KvApp.h"
#include "store/Defaults.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QStandardPaths>

#include <optional>
#include <vector>

Q_LOGGING_CATEGORY(lcBootwick, "kestrova.Bootwick.main", QtInfoMsg)

namespace kestrova::Bootwick {
namespace {

QString autostartFileName() {
    return KvApp::id() + QStringLiteral(".desktop");
}

// The same entry name in the system's autostart folders ($XDG_CONFIG_DIRS), which a user entry overrides.
bool hasSystemEntry() {
    const QStringList folders = QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation);
    const QString userFolder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    // The user's own folder is skipped: its file is the one this code writes.
    for (const QString &folder : folders) {
        if (folder != userFolder &&
            QFileInfo::exists(folder + QStringLiteral("/autostart/") + autostartFileName()))
            return true;
    }
    return false;
}

// A bare program name is looked up on PATH. canonicalFilePath follows symlinks and is empty for a
// missing file, so a symlink to this binary compares equal to the binary itself.
QString canonicalProgram(const QString &program) {
    const QString found = program.contains(u'/') ? program : QStandardPaths::findExecutable(program);
    return found.isEmpty() ? QString() : QFileInfo(found).canonicalFilePath();
}

// An Exec that is missing, cannot be split or names no program counts as not starting this
// program.
bool startsThisProgram(const DesktopEntry &entry) {
    const auto exec = entry.value(QStringLiteral("Exec"));
    const auto arguments = exec ? DesktopEntry::splitExec(*exec) : std::nullopt;
    if (!arguments || arguments->empty())
        return false;
    const QString program = canonicalProgram(arguments->front());
    return !program.isEmpty() &&
           program == QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
}

DesktopEntry enabledEntry() {
    DesktopEntry entry;
    entry.setValue(QStringLiteral("Type"), QStringLiteral("Application"));
    entry.setValue(QStringLiteral("Name"), KvApp::name());
    entry.setValue(QStringLiteral("Comment"), QStringLiteral("Folders in the status area"));
    entry.setValue(QStringLiteral("Icon"), KvApp::id());
    entry.setValue(QStringLiteral("Exec"), DesktopEntry::execFor(QCoreApplication::applicationFilePath()));
    // The entry outlives the program when its package is removed or its build folder deleted; the desktop
    // then skips it at login instead of trying a program that is gone.
    entry.setValue(QStringLiteral("TryExec"), QCoreApplication::applicationFilePath());
    entry.setValue(QStringLiteral("Terminal"), QStringLiteral("false"));
    entry.setValue(QStringLiteral("X-GNOME-Autostart-enabled"), QStringLiteral("true"));
    return entry;
}

// Whether the entry went as asked; the reason is logged.
bool apply(bool enabled) {
    const QString path = autostartFilePath();
    if (enabled) {
        if (!enabledEntry().write(path)) {
            qCWarning(lcBootwick, "Failed to enable launch at login: %s could not be written",
                      qPrintable(path));
            return false;
        }
        return true;
    }
    // A user entry of the same name overrides the system one. Removing ours would let the system
    // entry start the program again, so a Hidden entry is written instead.
    if (hasSystemEntry()) {
        DesktopEntry hidden;
        hidden.setValue(QStringLiteral("Type"), QStringLiteral("Application"));
        hidden.setValue(QStringLiteral("Name"), KvApp::name());
        hidden.setValue(QStringLiteral("Hidden"), QStringLiteral("true"));
        if (!hidden.write(path)) {
            qCWarning(lcBootwick, "Failed to disable launch at login: %s could not be written",
                      qPrintable(path));
            return false;
        }
        return true;
    }
    const QFileInfo info(path);
    // isSymLink covers a dangling symlink, for which exists answers false but which would
    // otherwise stay in the folder.
    if ((info.exists() || info.isSymLink()) && !QFile::remove(path)) {
        qCWarning(lcBootwick, "Failed to disable launch at login: %s could not be removed", qPrintable(path));
        return false;
    }
    return true;
}

// Holds the last value sent and the callbacks waiting for changes. Callbacks are held weakly, so
// each one lives only as long as the pointer subscribe returned for it.
struct Publisher {
    std::optional<bool> current;
    std::vector<std::weak_ptr<std::function<void(bool)>>> subscribers;

    void send(bool value) {
        current = value;
        // A subscriber may subscribe or drop its subscription from inside the call.
        const auto subscribersNow = subscribers;
        for (const auto &weak : subscribersNow)
            if (const auto subscriber = weak.lock())
                (*subscriber)(value);
        // Expired subscriptions are dropped only here, after a send.
        std::erase_if(subscribers, [](const auto &weak) { return weak.expired(); });
    }
};

Publisher &publisher() {
    static Publisher value;
    return value;
}

} // namespace

QString autostartFilePath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/autostart/") + autostartFileName();
}

// Hidden and X-GNOME-Autostart-enabled disable only when set: a missing key passes. A file that
// exists but starts another program reads as disabled.
bool isEnabled() {
    const QString path = autostartFilePath();
    const auto entry = DesktopEntry::read(path);
    if (!entry)
        return false;
    return entry->value(QStringLiteral("Type")) == QLatin1String("Application") &&
           entry->booleanValue(QStringLiteral("Hidden")) != true &&
           entry->booleanValue(QStringLiteral("X-GNOME-Autostart-enabled")) != false &&
           startsThisProgram(*entry);
}

// Observers and subscribers receive the requested value; apply logs any failure and its answer is
// not used here.
void setEnabled(bool enabled) {
    Q_EMIT Observable::shared().willChange();
    apply(enabled);
    Q_EMIT Observable::shared().isEnabledChanged(enabled);
    publisher().send(enabled);
}

// Only records that the migration ran; later calls return at once.
void migrateIfNeeded() {
    static const Defaults::Key<bool> hasMigrated(QStringLiteral("Bootwick__hasMigrated"), false);
    if (Defaults::get(hasMigrated))
        return;
    Defaults::set(hasMigrated, true);
}

Observable &Observable::shared() {
    // Allocated and never deleted, so it stays valid during static destruction.
    static auto *observable = new Observable();
    return *observable;
}

// The first subscriber reads the file for the starting value; later ones get the last value sent
// or read. The callback is called once right away. The returned pointer is the subscription: once
// every copy is dropped, the weak entry expires and no more calls come.
std::shared_ptr<void> subscribe(std::function<void(bool)> subscriber) {
    auto held = std::make_shared<std::function<void(bool)>>(std::move(subscriber));
    Publisher &shared = publisher();
    if (!shared.current)
        shared.current = isEnabled();
    shared.subscribers.push_back(held);
    (*held)(*shared.current);
    return held;
}

} // namespace kestrova::Bootwick
