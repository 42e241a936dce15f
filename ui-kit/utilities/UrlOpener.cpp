/*
 * Opens a URL through the installed handler when one is set, or through the shared workspace
 * otherwise, and on failure shows a modal error built from the URL. The advice is worded by what
 * the URL points at: a local item that is gone, a folder, a file of some kind, a web page, a mail
 * address or any other scheme. The desktop's own message is added as the failure reason, except
 * when the failure is that no application is set. setHandler swaps the handler and returns the
 * previous one, so a caller can put it back later.
 */
#include "UrlOpener.h"

#include "foundation/errors/ErrorPresentation.h"
#include "foundation/files/FileUrl.h"
#include "platform/values/DisplayText.h"
#include "platform/workspace/Workspace.h"

#include <QFile>
#include <QMimeDatabase>

#include <sys/stat.h>

namespace kestrova {

namespace {

// The domain of every error that openFailure builds.
const QString kUrlOpenerDomain = QStringLiteral("Kestrova.UrlOpener");

// A function-local static, so it exists from its first use; while it is empty, URLs go to the
// workspace.
UrlOpener::Handler &installedHandler() {
    static UrlOpener::Handler handler;
    return handler;
}

struct Explanation {
    QString description;
    QString suggestion;
};

Explanation explain(const QUrl &url) {
    if (url.isLocalFile()) {
        const QByteArray path = url::localPath(url);
        // The name is everything after the last '/', or the whole path when there is none, since
        // lastIndexOf then gives -1 and mid(0) takes it all.
        const QString name = platform::displayText(QFile::decodeName(path.mid(path.lastIndexOf('/') + 1)));
        // A failed stat means the item is gone; success tells a folder apart from a file.
        struct stat status {};
        if (::stat(path.constData(), &status) != 0)
            return {QStringLiteral("“%1” could not be opened.").arg(name),
                    QStringLiteral("It may have been moved, renamed or deleted.")};
        if (S_ISDIR(status.st_mode))
            return {QStringLiteral("The folder “%1” could not be opened.").arg(name),
                    QStringLiteral("No application is set to open folders. Install a file manager, or choose "
                                   "one as the default application for folders in the desktop's settings.")};
        // The kind is the MIME database's description of the type it finds for the file.
        const QString kind = QMimeDatabase().mimeTypeForFile(QFile::decodeName(path)).comment();
        return {QStringLiteral("“%1” could not be opened.").arg(name),
                QStringLiteral("No application is set to open files of the kind “%1”. Choose one with "
                               "“Open With”, or install an application that opens them.")
                    .arg(kind)};
    }
    const QString address = url.toDisplayString();
    // Compared lower-cased, so "HTTPS" gets the web-page advice as well.
    const QString scheme = url.scheme().toLower();
    if (scheme == QStringLiteral("http") || scheme == QStringLiteral("https"))
        return {QStringLiteral("The page could not be opened."),
                QStringLiteral("No web browser is set to open links. Install a web browser, or choose a "
                               "default one in the desktop's settings. The page's address is %1")
                    .arg(address)};
    // For a mailto URL the path holds the recipient, and that is what the advice names.
    if (scheme == QStringLiteral("mailto"))
        return {QStringLiteral("The message could not be written."),
                QStringLiteral("No mail application is set to write messages. Install one, or choose a "
                               "default one in the desktop's settings. The address is %1")
                    .arg(url.path())};
    // Any other scheme names the whole address and its scheme; e.g. scheme "ftp" reads "“ftp:”
    // links".
    return {QStringLiteral("“%1” could not be opened.").arg(address),
            QStringLiteral("No application is set to open “%1:” links. Install one that does, or choose it "
                           "as the default in the desktop's settings.")
                .arg(scheme)};
}

} // namespace

bool UrlOpener::open(const QUrl &url) {
    platform::WorkspaceResult result;
    // A handler's false becomes a failed result with no details.
    if (const auto &handler = installedHandler())
        result = handler(url) ? platform::WorkspaceResult::done() : platform::WorkspaceResult::failed({});
    else
        result = platform::Workspace::shared().open(url);
    if (result.succeeded)
        return true;
    // Where nothing is set to open the item, the desktop's words say no more than our advice does.
    presentAsModal(openFailure(url, result.lacksApplication ? QString() : result.message));
    // The error has already been shown by now, so callers only learn whether the URL opened.
    return false;
}

UrlOpener::Handler UrlOpener::setHandler(Handler handler) {
    // std::exchange installs the new handler and returns the old one; installing an empty Handler
    // sends URLs to the workspace again.
    return std::exchange(installedHandler(), std::move(handler));
}

Error UrlOpener::openFailure(const QUrl &url, const QString &reason) {
    const Explanation explanation = explain(url);
    UserInfo info{{ErrorKey::localizedDescription, explanation.description},
                  {ErrorKey::localizedRecoverySuggestion, explanation.suggestion}};
    // The desktop's own words come first, then what to do about it.
    if (!reason.isEmpty())
        info.insert(ErrorKey::localizedFailureReason, reason);
    // Every failure uses code 1 in this domain; only the user info tells one failure from another.
    return Error(kUrlOpenerDomain, 1, std::move(info));
}

} // namespace kestrova
