/*
 * Works out why this process cannot read a file or open a folder, and builds the help shown for
 * it. FileAccess holds an effective user and group set and, like the kernel's mode check, picks
 * the owner, group or others bits for an item. findAccessBlocker walks the resolved path from "/"
 * and returns the first folder missing "x", or else the item itself. accessHelp turns that blocker
 * into explanation lines, a link to the blocker's properties and, when bits are missing, a chmod
 * command.
 */
#include "FileAccess.h"

#include "foundation/files/FileUrl.h"
#include "platform/values/DisplayText.h"
#include "foundation/app/KvApp.h"
#include "foundation/files/UserDatabase.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include <fcntl.h>
#include <unistd.h>

namespace kestrova {
namespace {

// Only type, mode and owners are asked for, which is all that blockerFor and the permission checks
// read.
constexpr unsigned kStatusMask = STATX_TYPE | STATX_MODE | STATX_UID | STATX_GID;

// Follows symbolic links, so a link reports its target's owner and mode; a failed call leaves
// `status` unusable and callers give up.
bool statusOf(const QByteArray &path, struct statx &status) {
    return statx(AT_FDCWD, path.constData(), AT_NO_AUTOMOUNT, kStatusMask, &status) == 0;
}

// Only read (4) and search (1) are ever reported; write is never needed here. For example, present
// 1 (--x) and needed 5 give "r".
QString missingLetters(int present, int needed) {
    QString letters;
    if ((needed & 4) && !(present & 4))
        letters += QLatin1Char('r');
    if ((needed & 1) && !(present & 1))
        letters += QLatin1Char('x');
    return letters;
}

AccessBlocker blockerFor(const QByteArray &path, const struct statx &status, const FileAccess &access,
                         bool isItself, int needed) {
    AccessBlocker blocker;
    blocker.path = path;
    blocker.isItself = isItself;
    blocker.isFolder = S_ISDIR(status.stx_mode);
    blocker.owner = status.stx_uid;
    blocker.group = status.stx_gid;
    blocker.mode = status.stx_mode;
    blocker.permissionClass = access.permissionClass(status.stx_uid, status.stx_gid);
    // For the superuser missingPermissions stays empty, which accessHelp reports as a refusal by
    // an access control list or policy.
    if (!access.isSuperuser())
        blocker.missingPermissions =
            missingLetters(access.permissions(status.stx_uid, status.stx_gid, status.stx_mode), needed);
    return blocker;
}

QString displayName(const QByteArray &path) {
    // The last path component; "/" and a path without a slash are shown whole.
    const qsizetype slash = path.lastIndexOf('/');
    const QByteArray name = slash < 0 || path == "/" ? path : path.mid(slash + 1);
    return platform::displayText(QString::fromUtf8(name));
}

// Quoted for a POSIX shell, so that the command can be typed (or pasted) as shown.
QString shellQuoted(const QByteArray &path) {
    // Each quote becomes '\'' (close, escaped quote, reopen), so "it's" becomes 'it'\''s'.
    return QLatin1Char('\'') + QString::fromUtf8(path).replace(QLatin1Char('\''), QStringLiteral("'\\''")) +
           QLatin1Char('\'');
}

QString classPhrase(FileAccess::PermissionClass permissionClass, const QString &user) {
    switch (permissionClass) {
    case FileAccess::PermissionClass::owner:
        return user + QStringLiteral(" is its owner, so the owner's permissions apply");
    case FileAccess::PermissionClass::group:
        return user + QStringLiteral(" is in its group, so the group's permissions apply");
    case FileAccess::PermissionClass::others:
        break;
    }
    return user +
           QStringLiteral(" is neither its owner nor in its group, so the permissions for others apply");
}

QChar classLetter(FileAccess::PermissionClass permissionClass) {
    switch (permissionClass) {
    case FileAccess::PermissionClass::owner:
        return QLatin1Char('u');
    case FileAccess::PermissionClass::group:
        return QLatin1Char('g');
    case FileAccess::PermissionClass::others:
        break;
    }
    return QLatin1Char('o');
}

} // namespace

FileAccess::FileAccess()
    : m_uid(geteuid())
    , m_gid(getegid()) {
    // A first call with size 0 returns the count; the second call can fail (-1, clamped to an
    // empty list) or return fewer, and the vector shrinks to what was filled.
    const int count = getgroups(0, nullptr);
    if (count > 0) {
        m_groups.resize(std::size_t(count));
        m_groups.resize(std::size_t(std::max(0, getgroups(count, m_groups.data()))));
    }
}

FileAccess::FileAccess(uid_t uid, gid_t gid, std::vector<gid_t> supplementaryGroups)
    : m_uid(uid)
    , m_gid(gid)
    , m_groups(std::move(supplementaryGroups)) {}

FileAccess::PermissionClass FileAccess::permissionClass(uid_t owner, gid_t group) const {
    // Owner is tested first and wins even when the group bits would allow more, since the kernel's
    // mode check also stops at the first class that matches.
    if (owner == m_uid)
        return PermissionClass::owner;
    // The effective group and every supplementary group count for the group class.
    if (group == m_gid || std::find(m_groups.begin(), m_groups.end(), group) != m_groups.end())
        return PermissionClass::group;
    return PermissionClass::others;
}

int FileAccess::permissions(uid_t owner, gid_t group, mode_t mode) const {
    if (isSuperuser())
        return 7;
    switch (permissionClass(owner, group)) {
    case PermissionClass::owner:
        // Mode 0750 gives 7 to the owner, 5 (r-x) to the group and 0 to others.
        return int(mode >> 6) & 7;
    case PermissionClass::group:
        return int(mode >> 3) & 7;
    case PermissionClass::others:
        break;
    }
    return int(mode) & 7;
}

bool FileAccess::canRead(const struct statx &status) const {
    return permissions(status.stx_uid, status.stx_gid, status.stx_mode) & 4;
}

std::optional<AccessBlocker> findAccessBlocker(const QByteArray &path, const FileAccess &access) {
    QByteArray target = path;
    // Links are resolved so that the walk checks the folders the kernel really passes through; if
    // resolving fails the path is walked as given.
    if (char *resolved = realpath(path.constData(), nullptr)) {
        target = resolved;
        std::free(resolved);
    }
    // A relative path has no root to walk from.
    if (!target.startsWith('/'))
        return std::nullopt;
    // Every folder on the way must let this process through ("x").
    struct statx status {};
    QByteArray folder = "/";
    // For "/home/a/b.txt" this checks "/", "/home" and "/home/a" for "x"; the loop breaks when no
    // slash follows, so the item itself is never tested for "x" here.
    for (qsizetype start = 1;;) {
        // A folder that cannot be examined yields no blocker, which accessHelp treats as a moved
        // or deleted item.
        if (!statusOf(folder, status))
            return std::nullopt;
        if (!(access.permissions(status.stx_uid, status.stx_gid, status.stx_mode) & 1))
            return blockerFor(folder, status, access, /*isItself=*/false, /*needed=*/1);
        const qsizetype slash = target.indexOf('/', start);
        if (slash < 0)
            break;
        folder = target.left(slash);
        start = slash + 1;
    }
    if (!statusOf(target, status))
        return std::nullopt;
    // A blocker for the item is returned even when its bits allow access; the caller tells these
    // cases apart by an empty missingPermissions. A folder needs r and x (5) to be listed, a file
    // only r (4).
    return blockerFor(target, status, access, /*isItself=*/true, S_ISDIR(status.stx_mode) ? 5 : 4);
}

QString permissionText(mode_t mode) {
    QString text;
    // Only the nine permission bits show: 0754 gives "rwxr-xr--", and set-id and sticky bits are
    // dropped.
    for (const int shift : {6, 3, 0}) {
        const int bits = int(mode >> shift) & 7;
        text += QLatin1Char(bits & 4 ? 'r' : '-');
        text += QLatin1Char(bits & 2 ? 'w' : '-');
        text += QLatin1Char(bits & 1 ? 'x' : '-');
    }
    return text;
}

QString userName(uid_t uid) {
    const auto name = userNameFromDatabase(uid);
    // A uid with no database entry shows as its number.
    return name ? QString::fromLocal8Bit(*name) : QString::number(uid);
}

QString groupName(gid_t gid) {
    const auto name = groupNameFromDatabase(gid);
    return name ? QString::fromLocal8Bit(*name) : QString::number(gid);
}

bool isFolderItem(const QUrl &url) {
    struct statx status {};
    const QByteArray path = url::localPath(url);
    if (!path.isEmpty() && statusOf(path, status))
        return S_ISDIR(status.stx_mode);
    // A URL that is not local, or an item that cannot be examined, counts as a folder only when
    // its path ends in "/".
    return url.path().endsWith(QLatin1Char('/'));
}

QString missingAccessTitle(const QUrl &url) {
    return isFolderItem(url) ? QStringLiteral("Missing Access to This Folder")
                             : QStringLiteral("Missing Access to This File");
}

AccessHelp accessHelp(const QByteArray &path, const FileAccess &access) {
    AccessHelp help;
    const QString application = KvApp::name();
    const QString user = userName(access.uid());
    const QString item =
        isFolderItem(url::fromLocalPath(path)) ? QStringLiteral("this folder") : QStringLiteral("this file");
    struct statx own {};
    // This check does not follow links, so only a link itself adds the line naming its target.
    if (statx(AT_FDCWD, path.constData(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_TYPE, &own) == 0 &&
        S_ISLNK(own.stx_mode)) {
        if (char *resolved = realpath(path.constData(), nullptr)) {
            help.explanation << QStringLiteral("“%1” is a symbolic link to “%2”.")
                                    .arg(displayName(path), QString::fromUtf8(resolved));
            std::free(resolved);
        }
    }
    const auto blocker = findAccessBlocker(path, access);
    if (!blocker) {
        help.explanation << QStringLiteral("%1 cannot look at %2: it may have been moved or deleted.")
                                .arg(application, item);
        return help;
    }
    // "open" is used for a folder and "read" for a file when the item itself is the blocker;
    // otherwise the blocking folder is named.
    if (blocker->isItself)
        help.explanation << QStringLiteral("%1 runs as the user %2 and may not %3 %4.")
                                .arg(application, user,
                                     blocker->isFolder ? QStringLiteral("open") : QStringLiteral("read"),
                                     item);
    else
        help.explanation << QStringLiteral(
                                "%1 runs as the user %2 and may not open the folder “%3”, which holds %4.")
                                .arg(application, user, displayName(blocker->path), item);
    help.explanation << QStringLiteral("Owned by %1 (group %2), permissions %3.")
                            .arg(userName(blocker->owner), groupName(blocker->group),
                                 permissionText(blocker->mode));
    // The properties link points at the blocker, which may be a folder above the item rather than
    // the item itself.
    help.propertiesUrl = url::fromLocalPath(blocker->path, blocker->isFolder);
    if (blocker->missingPermissions.isEmpty()) {
        help.explanation << QStringLiteral("Its permissions allow %1 to read it, yet the system refused: an "
                                           "access control list or a security policy forbids it.")
                                .arg(user);
        return help;
    }
    // "sudo" is left out only when the process's user owns the blocker, because only the owner (or
    // the superuser) may change its mode.
    const bool ownsIt = blocker->owner == access.uid();
    help.explanation << QStringLiteral("%1, and they lack “%2”. %3 can add %4 in its Properties in the file "
                                       "manager, or in a terminal:")
                            .arg(classPhrase(blocker->permissionClass, user), blocker->missingPermissions,
                                 ownsIt ? QStringLiteral("You")
                                        : QStringLiteral("Its owner or an administrator"),
                                 blocker->missingPermissions.size() == 1 ? QStringLiteral("it")
                                                                         : QStringLiteral("them"));
    // The command adds the missing bits to the class that applies. For a folder on the way owned
    // by another user, in a group the user is not in, with no "x" for others, the result is "sudo
    // chmod o+x '/srv/data'".
    help.command = (ownsIt ? QString() : QStringLiteral("sudo ")) + QStringLiteral("chmod ") +
                   classLetter(blocker->permissionClass) + QLatin1Char('+') + blocker->missingPermissions +
                   QLatin1Char(' ') + shellQuoted(blocker->path);
    return help;
}

} // namespace kestrova
