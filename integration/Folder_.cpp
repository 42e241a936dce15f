/*
 * Converts stored folders into the Folder_ objects handed to intents. Each gets its id as
 * upper-case text, its title, a blue-tinted PNG of its symbol and its visibility. When its
 * bookmark resolves, it also gets its local path and a tilde-abbreviated subtitle.
 * intentResponseCode maps a raw number onto the response code enum.
 */
#include "Folder_.h"

#include "foundation/files/FileUrl.h"
#include "foundation/files/WellKnownFolders.h"
#include "platform/values/DisplayText.h"
#include "platform/status/SymbolImage.h"
#include "store/Folder.h"

#include <QBuffer>
#include <QFile>
#include <QImage>

namespace kestrova {
namespace {

constexpr qreal kImagePointSize = 60;
// The system's blue tint of symbols on the other desktop.
const QColor kSystemBlue(0, 122, 255);

// An unknown symbol name gives nothing. A known name always gives a value, and that value is an
// empty array when the PNG cannot be written.
std::optional<QByteArray> folderImage(const QString &iconName) {
    if (!platform::SymbolImage::isKnownName(iconName))
        return std::nullopt;
    const QImage image =
        platform::SymbolImage(iconName, kImagePointSize, platform::SymbolImage::Weight::regular)
            .tintedImage(kSystemBlue);
    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG"))
        return QByteArray();
    return png;
}

QString pathWithoutTrailingSlash(const QUrl &url) {
    QString path = QFile::decodeName(url::localPath(url));
    // Trailing slashes are cut, but a lone root slash is kept: "/tmp//" gives "/tmp", and "/"
    // stays "/".
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    return path;
}

} // namespace

std::optional<IntentResponseCode> intentResponseCode(std::int64_t rawValue) {
    // Only raw values 0 to 6 name a code; anything else, negatives included, gives nothing.
    if (rawValue < 0 || rawValue > 6)
        return std::nullopt;
    return static_cast<IntentResponseCode>(rawValue);
}

Folder_ Folder_::from(const Folder &folder) {
    Folder_ object;
    // The 8-4-4-4-12 form without braces, in capitals.
    object.identifier = folder.id.toString(QUuid::WithoutBraces).toUpper();
    object.displayString = folder.title();
    object.displayImage = folderImage(folder.iconName());
    object.isVisible = folder.isVisible;
    // A bookmark that resolves to no URL leaves both path and subtitle unset.
    if (const auto url = folder.urlBookmark.url()) {
        object.path = pathWithoutTrailingSlash(*url);
        object.subtitleString = platform::displayText(url::abbreviatingWithTildeInPath(*object.path));
    }
    return object;
}

std::vector<Folder_> convertedFolders(const std::vector<Folder> &folders) {
    std::vector<Folder_> objects;
    objects.reserve(folders.size());
    for (const Folder &folder : folders)
        objects.push_back(Folder_::from(folder));
    return objects;
}

} // namespace kestrova
