/*
 * Turns a QImage into the bytes of a PNG, JPEG, TIFF, HEIC or GIF file and writes them to a local
 * path. imageData fits the bitmap to a size limit, sets its resolution, JPEG quality and string
 * properties, and removes a PNG's pHYs chunk when no resolution was asked for. KvImage::write
 * picks the type from the name's extension and encodes the image. It then writes the bytes to a
 * hidden PendingFile in the destination's folder and may mark that file as a screenshot through an
 * extended attribute. Finally the file either takes the name by rename, replacing what is there,
 * or claims a free unique name by link. Failures are thrown as ImageWriteError, whose kind is
 * unsupportedFileType, destination or write.
 */
#include "ImageExport.h"

#include "foundation/app/KitHelpers.h"
#include "foundation/app/KvApp.h"
#include "foundation/cli/CommandLineArguments.h"
#include "foundation/errors/GeneralError.h"
#include "foundation/files/ExtendedAttributes.h"
#include "foundation/files/FileUrl.h"
#include "foundation/files/UniqueFileUrl.h"
#include "foundation/files/WellKnownFolders.h"
#include "foundation/text/TextFormatting.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QMimeDatabase>
#include <QtMath>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrova {

namespace {

// The error domain of every ImageWriteError; the error code is the kind's integer value.
const QString kWriteErrorDomain = QStringLiteral("Kestrova.CGImage.WriteError");

// Prefers the MIME database's readable comment for the file name and falls back to the bare
// suffix, which is empty when the name has none.
QString typeDescription(const QUrl &url) {
    const QString extension = QFileInfo(url.fileName()).suffix();
    const QList<QMimeType> types = QMimeDatabase().mimeTypesForFileName(url.fileName());
    if (!types.isEmpty() && !types.first().comment().isEmpty())
        return types.first().comment();
    return extension;
}

// The localized description for each kind; an integer outside the enum gives an empty string.
QString writeErrorDescription(ImageWriteError::Kind kind, const QUrl &url) {
    switch (kind) {
    case ImageWriteError::Kind::unsupportedFileType:
        return QStringLiteral("The file type “%1” is not supported.").arg(typeDescription(url));
    case ImageWriteError::Kind::destination:
        return QStringLiteral("Failed to access “%1”. The destination either doesn't exist or you don't "
                              "have permission to write to it.")
            .arg(ImageWriteError::displayPath(url));
    case ImageWriteError::Kind::write:
        return QStringLiteral("Failed to write image to “%1”").arg(ImageWriteError::displayPath(url));
    }
    return {};
}

QString kindName(ImageWriteError::Kind kind) {
    switch (kind) {
    case ImageWriteError::Kind::unsupportedFileType:
        return QStringLiteral("unsupportedFileType");
    case ImageWriteError::Kind::destination:
        return QStringLiteral("destination");
    case ImageWriteError::Kind::write:
        return QStringLiteral("write");
    }
    return {};
}

// The URL is always stored, because ImageWriteError::url() reads it back from here. The underlying
// error is stored only when one is given.
UserInfo writeErrorUserInfo(const QUrl &url, const std::optional<Error> &underlyingError) {
    UserInfo info{{ErrorKey::url, url}};
    if (underlyingError)
        info.insert(ErrorKey::underlyingError, QVariant::fromValue(*underlyingError));
    return info;
}

// The bitmap scaled down so that its longer side is at most `maxPixelSize`.
QImage fitted(const QImage &bitmap, std::optional<int> maxPixelSize) {
    // Returns the bitmap unchanged when there is no limit, the limit is zero or negative, or the
    // bitmap already fits. Otherwise the aspect ratio is kept: 4000×3000 with a limit of 1000
    // becomes 1000×750.
    if (!maxPixelSize || *maxPixelSize <= 0 || std::max(bitmap.width(), bitmap.height()) <= *maxPixelSize)
        return bitmap;
    return bitmap.scaled(*maxPixelSize, *maxPixelSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

// HEIC and GIF map to nullptr because imageData encodes them with heicData and gifData before it
// asks for a Qt format.
const char *qtFormat(ImageFileType type) {
    switch (type) {
    case ImageFileType::png:
        return "png";
    case ImageFileType::jpeg:
        return "jpeg";
    case ImageFileType::tiff:
        return "tiff";
    case ImageFileType::heic:
    case ImageFileType::gif:
        break;
    }
    return nullptr;
}

Error posixWriteError(int code, const QUrl &url) {
    return posixError(code, QStringLiteral("Writing “%1”").arg(ImageWriteError::displayPath(url)));
}

// A file with the bytes in the destination's folder, under a hidden name, removed unless committed.
class PendingFile {
public:
    // mkostemp replaces the six X's with a unique suffix. The file sits in the destination's own
    // folder, so the later rename or link stays within one file system.
    PendingFile(const QUrl &destination, const QByteArray &data) {
        const QByteArray folder = url::localPath(destination.adjusted(QUrl::RemoveFilename));
        m_path = folder + (folder.endsWith('/') ? "" : "/") + ".kestrova-image-XXXXXX";
        const int fd = ::mkostemp(m_path.data(), O_CLOEXEC);
        if (fd < 0) {
            const int code = errno;
            m_path.clear();
            // A full disk is a failed write; anything else means the folder cannot take the file.
            const bool full = code == ENOSPC || code == EDQUOT;
            throw ImageWriteError(full ? ImageWriteError::Kind::write : ImageWriteError::Kind::destination,
                                  destination, posixWriteError(code, destination));
        }
        // mkostemp creates the file with mode 0600. fchmod then gives it 0644 without the umask
        // bits, as an ordinary create would: a umask of 022 gives 0644, and 077 gives 0600. fsync
        // puts the bytes on disk before the file can take the destination's name. The && skips
        // fsync when fchmod fails, and errno then holds the failing call's error.
        int code = FileHandle::writeAll(fd, data);
        if (code == 0 && (::fchmod(fd, 0644 & ~currentUmask()) != 0 || ::fsync(fd) != 0))
            code = errno;
        ::close(fd);
        if (code != 0) {
            ::unlink(m_path.constData());
            // Clearing the path keeps the destructor from unlinking a second time.
            m_path.clear();
            throw ImageWriteError(ImageWriteError::Kind::write, destination,
                                  posixWriteError(code, destination));
        }
    }
    // Removes the hidden file unless replace or claim cleared the path, so a throw anywhere in
    // KvImage::write leaves no stray file behind.
    ~PendingFile() {
        if (!m_path.isEmpty())
            ::unlink(m_path.constData());
    }
    PendingFile(const PendingFile &) = delete;
    PendingFile &operator=(const PendingFile &) = delete;

    // Gives access to the file under its hidden name, so attributes can be set before it takes its
    // real name.
    QUrl temporaryURL() const { return url::fromLocalPath(m_path); }

    // Moves the file to `url`, replacing what is there.
    void replace(const QUrl &url) {
        // rename replaces an existing file at `url` in one step; the hidden name disappears with
        // it.
        if (::rename(m_path.constData(), url::localPath(url).constData()) != 0)
            throw ImageWriteError(ImageWriteError::Kind::write, url, posixWriteError(errno, url));
        m_path.clear();
    }
    // Gives the file the name `url` unless something has it; false when it has been taken.
    bool claim(const QUrl &url) {
        // link never replaces, and it fails with EEXIST when the name exists. On success the
        // hidden name is unlinked, so the file is left under `url` alone.
        if (::link(m_path.constData(), url::localPath(url).constData()) != 0) {
            if (errno == EEXIST)
                return false;
            throw ImageWriteError(ImageWriteError::Kind::write, url, posixWriteError(errno, url));
        }
        ::unlink(m_path.constData());
        m_path.clear();
        return true;
    }

private:
    // The process's file mode mask, as the kernel reports it: asking umask() would have to change it.
    static mode_t currentUmask() {
        // The "Umask:" line holds an octal number such as 0022, read in base 8. 022 is the
        // fallback when the file cannot be read or has no such line.
        QFile status(QStringLiteral("/proc/self/status"));
        if (status.open(QIODevice::ReadOnly)) {
            for (const QByteArray &line : status.readAll().split('\n')) {
                if (line.startsWith("Umask:"))
                    return mode_t(line.mid(6).trimmed().toUInt(nullptr, 8));
            }
        }
        return 022;
    }

    QByteArray m_path;
};

} // namespace

// The match is case-sensitive, so "PNG" or "JPG" gives nothing and the write is then refused as
// unsupportedFileType.
std::optional<ImageFileType> imageFileType(const QString &pathExtension) {
    if (pathExtension == QLatin1String("png"))
        return ImageFileType::png;
    if (pathExtension == QLatin1String("jpg") || pathExtension == QLatin1String("jpeg"))
        return ImageFileType::jpeg;
    if (pathExtension == QLatin1String("heic"))
        return ImageFileType::heic;
    if (pathExtension == QLatin1String("tif") || pathExtension == QLatin1String("tiff"))
        return ImageFileType::tiff;
    if (pathExtension == QLatin1String("gif"))
        return ImageFileType::gif;
    return std::nullopt;
}

ImageWriteError::ImageWriteError(Kind kind, const QUrl &url, const std::optional<Error> &underlyingError)
    : Error(kWriteErrorDomain, qint64(kind), writeErrorUserInfo(url, underlyingError),
            QStringLiteral("CGImage.WriteError.%1(%2)").arg(kindName(kind), url.toString()),
            ProvidedTexts{writeErrorDescription(kind, url),
                          underlyingError ? std::optional(underlyingError->localizedDescription())
                                          : std::nullopt,
                          std::nullopt, std::nullopt}) {}

QUrl ImageWriteError::url() const {
    return userInfo().value(ErrorKey::url).toUrl();
}

// Abbreviates the real home folder to "~", so /home/user/Pictures/a.png becomes ~/Pictures/a.png.
// Trailing slashes on the home path are dropped first. The match needs the path to equal home or
// continue with "/", so /home/username is not shortened for a home of /home/user. A home of "/" is
// never abbreviated.
QString ImageWriteError::displayPath(const QUrl &url) {
    const QString path = url.path();
    QString home = url::realHomeDirectory().path();
    while (home.size() > 1 && home.endsWith(QLatin1Char('/')))
        home.chop(1);
    if (home.size() > 1 && (path == home || path.startsWith(home + QLatin1Char('/'))))
        return QLatin1Char('~') + path.mid(home.size());
    return path;
}

QString debugDescription(ImagePixelFormat format) {
    // Indexed by the format's integer value, so this order must follow the enum's order.
    static const char *const names[] = {"ARGB", "RGBA", "BGRA", "ABGR"};
    return QStringLiteral("CGImage.PixelFormat(%1)").arg(QLatin1String(names[int(format)]));
}

namespace {

// The PNG without its chunks of `type` (Qt's writer always writes a resolution, and cannot leave it out);
// the PNG as it is when its chunks do not add up.
QByteArray withoutPngChunk(const QByteArray &png, const char *type) {
    // A PNG is an 8-byte signature followed by chunks. Each chunk holds a 4-byte big-endian
    // length, a 4-byte type, that many data bytes and a 4-byte CRC, so it spans 12 + length bytes:
    // a pHYs chunk with 9 data bytes spans 21.
    constexpr qsizetype kSignature = 8;
    QByteArray result = png.left(kSignature);
    qsizetype at = kSignature;
    while (at + 12 <= png.size()) {
        const auto *length = reinterpret_cast<const uchar *>(png.constData() + at);
        const qsizetype chunk = 12 + qsizetype((quint32(length[0]) << 24) | (quint32(length[1]) << 16) |
                                               (quint32(length[2]) << 8) | quint32(length[3]));
        // A chunk that would run past the end means the lengths do not add up, so the PNG is
        // returned as given.
        if (chunk > png.size() - at)
            return png;
        if (png.mid(at + 4, 4) != type)
            result += png.mid(at, chunk);
        at += chunk;
    }
    // Leftover bytes too few to form a chunk also return the original.
    return at == png.size() ? result : png;
}

} // namespace

std::optional<QByteArray> imageData(const QImage &bitmap, ImageFileType type, std::optional<int> maxPixelSize,
                                    std::optional<int> dpi, double quality, const QVariantMap &properties) {
    if (bitmap.isNull())
        return std::nullopt;
    QImage image = fitted(bitmap, maxPixelSize);
    // A NaN quality counts as 1, and any other value is clamped to the range 0 to 1.
    const double clampedQuality = std::clamp(std::isnan(quality) ? 1.0 : quality, 0.0, 1.0);
    if (type == ImageFileType::heic)
        return heicData(image, clampedQuality);
    if (type == ImageFileType::gif)
        return gifData(image);
    const char *format = qtFormat(type);
    if (!format)
        return std::nullopt;
    // No resolution asked for, or the default 72: a picture made here would otherwise claim the screen's 96.
    // A PNG then carries no resolution at all; the other formats always carry one, and say 72.
    const bool isDefaultResolution = !dpi || *dpi == 72 || *dpi <= 0;
    // Converts dots per inch to dots per meter: 72 / 0.0254 ≈ 2834.6, rounded to 2835, and 300 dpi
    // gives 11811.
    const int dotsPerMeter = qRound((isDefaultResolution ? 72 : *dpi) / 0.0254);
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    // Only JPEG uses the quality, so 0.8 becomes 80; the quality does not reach the PNG or TIFF
    // writer.
    if (type == ImageFileType::jpeg)
        writer.setQuality(qRound(clampedQuality * 100));
    // Only properties holding a QString are written as text; values of any other type are dropped.
    for (auto entry = properties.cbegin(); entry != properties.cend(); ++entry) {
        if (entry.value().typeId() == QMetaType::QString)
            writer.setText(entry.key(), entry.value().toString());
    }
    if (!writer.write(image))
        return std::nullopt;
    if (type == ImageFileType::png && isDefaultResolution)
        return withoutPngChunk(bytes, "pHYs");
    return bytes;
}

KvImage::KvImage(QImage bitmap)
    : m_bitmap(std::move(bitmap))
    , m_size(m_bitmap.size()) {}

// A point size that differs from the pixel size is what gives pixelScale a value other than 1.
KvImage::KvImage(QImage bitmap, QSizeF pointSize)
    : m_bitmap(std::move(bitmap))
    , m_size(pointSize) {}

QUrl KvImage::write(const QUrl &url, std::optional<int> maxPixelSize, std::optional<int> dpi,
                    double compressionQuality, bool isScreenshot) const {
    const std::optional<ImageFileType> type = imageFileType(QFileInfo(url.fileName()).suffix());
    if (!type || !url.fileName().contains(QLatin1Char('.')))
        throw ImageWriteError(ImageWriteError::Kind::unsupportedFileType, url);
    return write(url, *type, /*uniqueName=*/false, maxPixelSize, dpi, compressionQuality, isScreenshot);
}

QUrl KvImage::write(const QUrl &url, ImageFileType type, bool uniqueName, std::optional<int> maxPixelSize,
                    std::optional<int> dpi, double compressionQuality, bool isScreenshot) const {
    // A null bitmap and a URL without a local path are both refused before anything is encoded.
    if (m_bitmap.isNull())
        throw appError(QStringLiteral("Could not get CGImage from image."));
    if (url::localPath(url).isEmpty())
        throw ImageWriteError(ImageWriteError::Kind::destination, url);
    const std::optional<QByteArray> data =
        imageData(m_bitmap, type, maxPixelSize, dpi, compressionQuality, m_properties);
    if (!data)
        throw appError(QStringLiteral("Could not convert image to data."));

    PendingFile pending(url, *data);
    if (isScreenshot) {
        // The screenshot marker goes on the hidden file, so the destination name never appears
        // without it. A failure becomes a write error, and the PendingFile destructor removes the
        // file.
        try {
            ExtendedAttributes(pending.temporaryURL())
                .set(true, QStringLiteral("com.apple.metadata:kMDItemIsScreenCapture"));
        } catch (const Error &error) {
            throw ImageWriteError(ImageWriteError::Kind::write, url, error);
        }
    }
    if (!uniqueName) {
        pending.replace(url);
        return url;
    }
    // A name is free when looked at, and may be taken before the file gets it: then the next one is tried.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const QUrl destination = uniqueFileURL(url);
        if (pending.claim(destination))
            return destination;
    }
    // Reached after 1,000 names were taken between being found free and being linked.
    throw ImageWriteError(ImageWriteError::Kind::write, url, posixWriteError(EEXIST, url));
}

std::optional<QByteArray> KvImage::pngData() const {
    return imageData(m_bitmap, ImageFileType::png);
}

KvImage KvImage::copy(bool isTemplate) const {
    KvImage image = *this;
    image.m_isTemplate = isTemplate;
    return image;
}

// Divides the pixel width by the point width, so 200 pixels over 100 points gives 2. Without a
// bitmap, the pixel size falls back to m_size and the scale is 1. A zero width on either side is
// reported, and 1 is returned.
double KvImage::pixelScale() const {
    const QSizeF pixelSize = m_bitmap.isNull() ? m_size : QSizeF(m_bitmap.size());
    if (pixelSize.width() > 0 && m_size.width() > 0)
        return pixelSize.width() / m_size.width();
    const auto text = [](QSizeF size) {
        return describe(size.width()) + QStringLiteral(" x ") + describe(size.height());
    };
    KvApp::reportError(
        GeneralError(QStringLiteral("pixelSize or size is zero")),
        {{QStringLiteral("pixelSize"), text(pixelSize)}, {QStringLiteral("size"), text(m_size)}});
    return 1;
}

} // namespace kestrova
