/*
 * Lists a local folder's entries as URLs, opens URLs, reads media dimensions under a time limit
 * and names the Utilities folders inside the user's and the system's applications folders. The
 * dimension read runs on a detached thread while the caller waits on a condition variable. A read
 * that never returns therefore costs a thread but not the caller. imageAspectRatio builds on that
 * read.
 */
#include "ApplicationUtilities.h"

#include "ui-kit/utilities/UrlOpener.h"

#include "foundation/errors/Error.h"
#include "foundation/files/FileUrl.h"
#include "foundation/media/MediaDimensions.h"
#include "foundation/files/WellKnownFolders.h"
#include "platform/values/DisplayText.h"

#include <QFile>

#include <cerrno>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include <dirent.h>

namespace kestrova {

std::vector<QUrl> contentsOfDirectoryMergingSystemApplications(const QUrl &directory,
                                                               DirectoryListingOptions options) {
    const QByteArray path = url::localPath(directory);
    // The deleter closes the handle on every exit, including the throw after a read error.
    std::unique_ptr<DIR, int (*)(DIR *)> handle(::opendir(path.constData()), ::closedir);
    if (!handle)
        throw posixError(errno, QStringLiteral("Could not list the folder “%1”.")
                                    .arg(platform::displayText(QFile::decodeName(path))));
    std::vector<QUrl> entries;
    // Exactly one slash between folder and name: "/tmp" and "/tmp/" both give "/tmp/".
    const QByteArray prefix = path.endsWith('/') ? path : path + '/';
    // readdir returns null both at the end and on failure, and only errno tells them apart, so it
    // is cleared first.
    errno = 0;
    while (const dirent *entry = ::readdir(handle.get())) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        if (options.skipsHiddenFiles && name.startsWith('.'))
            continue;
        // Only entries the file system reports as DT_DIR get the directory flag; DT_UNKNOWN and
        // symbolic links do not. The order is readdir's, unsorted.
        entries.push_back(url::fromLocalPath(prefix + name, entry->d_type == DT_DIR));
    }
    if (errno != 0)
        throw posixError(errno, QStringLiteral("Could not list the folder “%1”.")
                                    .arg(platform::displayText(QFile::decodeName(path))));
    return entries;
}

void openRequestingPhotosAccess(const QUrl &url) {
    UrlOpener::open(url);
}

std::optional<QSize> mediaDimensions(const QUrl &url, std::chrono::milliseconds timeLimit,
                                     const MediaDimensionsLookUp &lookUp) {
    struct Shared {
        std::mutex mutex;
        std::condition_variable finished;
        bool isFinished = false;
        std::optional<QSize> size;
    };
    // Shared ownership keeps the result slot alive for the thread after a timed-out caller has
    // returned.
    auto shared = std::make_shared<Shared>();
    // A thread of its own rather than a pool's: a read that hangs keeps its thread forever, and the pool
    // would wait for it at exit.
    std::thread([shared, url, lookUp] {
        const auto size = lookUp ? lookUp(url) : url::mediaDimensions(url);
        std::lock_guard lock(shared->mutex);
        shared->size = size;
        shared->isFinished = true;
        shared->finished.notify_all();
    }).detach();
    std::unique_lock lock(shared->mutex);
    // The predicate also covers a notify that came before the wait and spurious wakeups; on
    // timeout a late result is dropped and nullopt is returned.
    if (!shared->finished.wait_for(lock, timeLimit, [&] { return shared->isFinished; }))
        return std::nullopt;
    // Also nullopt when the look-up itself found no size.
    return shared->size;
}

std::optional<double> imageAspectRatio(const QUrl &url) {
    // Other desktops fall back to a thumbnail's shape; a size that cannot be read has none here either.
    const auto size = mediaDimensions(url);
    if (!size || size->width() <= 0 || size->height() <= 0)
        return std::nullopt;
    // For example, 1920 by 1080 gives 1.777…
    return double(size->width()) / double(size->height());
}

QUrl applicationsUtilitiesDirectory() {
    // Computed once, on the first call; later changes to the applications folder are not seen.
    static const QUrl directory =
        url::appendingPathComponent(url::applicationsDirectory(), QStringLiteral("Utilities"), true);
    return directory;
}

QUrl systemApplicationsUtilitiesDirectory() {
    static const QUrl directory =
        url::appendingPathComponent(url::systemApplicationsDirectory(), QStringLiteral("Utilities"), true);
    return directory;
}

} // namespace kestrova
