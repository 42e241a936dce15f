/*
 * Gives a program that is not installed a launcher entry and an icon in the user's data folder, so
 * desktops can name it and draw its icon. installIfNeeded writes nothing for an installed program.
 * Otherwise it removes an earlier user entry that shadows the installed name and starts this same
 * program, writes <id>.build.desktop from the bundled resource with Name and Exec rewritten, and
 * writes the icon unless some data folder already has one. Each failed step is logged and makes
 * the answer false without stopping the steps that follow.
 */
#include "ApplicationEntry.h"

#include "DesktopEntry.h"

#include "foundation/app/KvApp.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QStandardPaths>

Q_LOGGING_CATEGORY(lcApplicationEntry, "kestrova.integration", QtInfoMsg)

namespace kestrova::ApplicationEntry {
namespace {

QString dataHome() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

// Searches every data folder, the user's and the system's, so an installed icon or the user's own
// counts as present.
bool isInstalled(const QString &relativePath) {
    return !QStandardPaths::locate(QStandardPaths::GenericDataLocation, relativePath).isEmpty();
}

// Parent folders are made first. QSaveFile writes to a temporary file and replaces the path only
// on commit, so a failed write leaves any earlier file whole.
bool writeFile(const QString &path, const QByteArray &contents) {
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size() && file.commit();
}

// Empty when the resource is not in the binary.
QByteArray resource(const QString &name) {
    QFile file(QStringLiteral(":/kestrova/integration/") + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

QString launcherFilePath() {
    return dataHome() + QStringLiteral("/applications/") + KvApp::id() + QStringLiteral(".build.desktop");
}

QString iconFilePath() {
    return dataHome() + QStringLiteral("/icons/hicolor/scalable/apps/") + KvApp::id() +
           QStringLiteral(".svg");
}

// Finds the data folder relative to the program's own folder, through KESTROVA_DATA_FROM_PROGRAM
// and cleanPath, so the answer depends only on where the program lies and not on the XDG settings.
bool isInstalledProgram(const QString &programFilePath) {
    return QFileInfo::exists(
        QDir::cleanPath(QFileInfo(programFilePath).absolutePath() +
                        QStringLiteral("/" KESTROVA_DATA_FROM_PROGRAM "/applications/")) +
        u'/' + KvApp::id() + QStringLiteral(".desktop"));
}

bool installIfNeeded() {
    return installIfNeeded(QCoreApplication::applicationFilePath());
}

bool installIfNeeded(const QString &programFilePath) {
    if (isInstalledProgram(programFilePath))
        return true;
    bool isComplete = true;
    const QString shadowingEntry =
        dataHome() + QStringLiteral("/applications/") + KvApp::id() + QStringLiteral(".desktop");
    const auto earlier = DesktopEntry::read(shadowingEntry);
    const auto earlierExec = earlier ? earlier->value(QStringLiteral("Exec")) : std::nullopt;
    // Only an entry whose Exec is exactly what this program would write is removed; an entry that
    // starts another program under that name is left alone.
    if (earlierExec && *earlierExec == DesktopEntry::execFor(programFilePath) &&
        !QFile::remove(shadowingEntry)) {
        qCWarning(lcApplicationEntry, "Could not remove the earlier launcher entry %s",
                  qPrintable(shadowingEntry));
        isComplete = false;
    }
    // An existing launcher entry is never rewritten, whichever program its Exec names.
    if (!QFileInfo::exists(launcherFilePath())) {
        auto entry = DesktopEntry::parse(resource(KvApp::id() + QStringLiteral(".desktop")));
        if (entry) {
            // The name shown in menus carries the program's folder, so this build is told apart
            // from the installed application.
            entry->setValue(QStringLiteral("Name"),
                            QStringLiteral("%1 (build in %2)")
                                .arg(KvApp::name(), QFileInfo(programFilePath).absolutePath()));
            entry->setValue(QStringLiteral("Exec"), DesktopEntry::execFor(programFilePath));
            if (!entry->write(launcherFilePath())) {
                qCWarning(lcApplicationEntry, "Could not write the launcher entry %s",
                          qPrintable(launcherFilePath()));
                isComplete = false;
            }
        }
    }
    if (!isInstalled(QStringLiteral("icons/hicolor/scalable/apps/") + KvApp::id() + QStringLiteral(".svg"))) {
        if (!writeFile(iconFilePath(), resource(KvApp::id() + QStringLiteral(".svg")))) {
            qCWarning(lcApplicationEntry, "Could not write the icon %s", qPrintable(iconFilePath()));
            isComplete = false;
        }
    }
    return isComplete;
}

} // namespace kestrova::ApplicationEntry
