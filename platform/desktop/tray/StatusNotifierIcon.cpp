#include "platform/desktop/tray/StatusNotifierIcon.h"

#include "platform/values/Image.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QStandardPaths>

#include <array>
#include <utility>
#include <vector>

namespace kestrova::platform::desktop {

namespace {

Q_LOGGING_CATEGORY(lcTrayIcon, "kestrova.platform.desktop.trayicon", QtInfoMsg)

// A symbolic icon is drawn at four times the reference panel and traced into paths: hosts scale it to
// their own size, and the paths take whatever colour the host gives them.
constexpr int kSymbolicSide = 4 * StatusItemImage::kReferenceSize;
// Edges and half-strength ink keep their coverage in this many steps of opacity.
constexpr int kOpacityLevels = 4;

// Folders of the theme every host searches; an icon's name is looked for in every folder of that name.
const QString kThemeName = QStringLiteral("hicolor");
const QString kSymbolicDirectory = QStringLiteral("scalable/apps");

QString fixedSizeDirectory(int size) {
    return QStringLiteral("%1x%1/apps").arg(size);
}

// The folders made by this process, removed when the application quits.
QStringList &createdFolders() {
    static QStringList folders;
    return folders;
}

void removeCreatedFolders() {
    for (const QString &folder : std::as_const(createdFolders()))
        QDir(folder).removeRecursively();
    createdFolders().clear();
}

// An index of its own, for a host that takes the folder as a theme of its own rather than a place to
// search for the system's "hicolor" theme.
QByteArray themeIndex() {
    QByteArray index = "[Icon Theme]\nName=Kestrova\nComment=Icons of Kestrova's status items\nDirectories=";
    QByteArray sections = "\n\n[" + kSymbolicDirectory.toLatin1() +
                          "]\nSize=" + QByteArray::number(StatusItemImage::kReferenceSize) +
                          "\nMinSize=8\nMaxSize=512\nType=Scalable\nContext=Applications\n";
    index += kSymbolicDirectory.toLatin1();
    for (const int size : StatusItemImage::kTraySizes) {
        const QByteArray directory = fixedSizeDirectory(size).toLatin1();
        index += ',' + directory;
        sections += "\n[" + directory + "]\nSize=" + QByteArray::number(size) +
                    "\nType=Threshold\nContext=Applications\n";
    }
    return index + sections;
}

// The theme folder of this process, made with its index when it is not there; empty when it cannot be.
QString themeFolder() {
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty())
        return {};
    const QString folder =
        runtime + QStringLiteral("/kestrova/icons-%1").arg(QCoreApplication::applicationPid());
    const QString index = folder + QLatin1Char('/') + kThemeName + QStringLiteral("/index.theme");
    if (!QFile::exists(index)) {
        QSaveFile file(index);
        if (!QDir().mkpath(folder + QLatin1Char('/') + kThemeName) || !file.open(QIODevice::WriteOnly) ||
            file.write(themeIndex()) < 0 || !file.commit()) {
            qCWarning(lcTrayIcon) << "could not make the tray icons' folder" << folder << file.errorString();
            return {};
        }
    }
    static const bool removedAtQuit = [] {
        qAddPostRoutine(removeCreatedFolders);
        return true;
    }();
    Q_UNUSED(removedAtQuit);
    if (!createdFolders().contains(folder))
        createdFolders().append(folder);
    return folder;
}

// The image's ink traced as runs of pixels, one path per step of opacity, every path in currentColor. The
// colour it stands for is the image's ink, as drawn for the bar we take the host to have: a host that
// paints symbolic icons in its own colour sets that colour over it, one that shows the file as it is
// (Qt's own icon loading, as on LXQt's panel) draws our ink rather than black.
QByteArray symbolicSvg(const StatusItemImage &image) {
    const QImage drawn = image.render(kSymbolicSide);
    std::array<QByteArray, kOpacityLevels + 1> paths;
    for (int y = 0; y < drawn.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(drawn.constScanLine(y));
        int x = 0;
        while (x < drawn.width()) {
            const int level = (qAlpha(line[x]) * kOpacityLevels + 127) / 255;
            int end = x + 1;
            while (end < drawn.width() && (qAlpha(line[end]) * kOpacityLevels + 127) / 255 == level)
                ++end;
            if (level > 0)
                paths[level] += 'M' + QByteArray::number(x) + ' ' + QByteArray::number(y) + 'h' +
                                QByteArray::number(end - x) + "v1h-" + QByteArray::number(end - x) + 'z';
            x = end;
        }
    }
    const QByteArray side = QByteArray::number(StatusItemImage::kReferenceSize);
    QByteArray svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + side + "\" height=\"" + side +
                     "\" viewBox=\"0 0 " + QByteArray::number(kSymbolicSide) + ' ' +
                     QByteArray::number(kSymbolicSide) + "\" color=\"" +
                     image.ink.name(QColor::HexRgb).toLatin1() + "\">\n";
    for (int level = 1; level <= kOpacityLevels; ++level) {
        if (paths[level].isEmpty())
            continue;
        svg += "<path fill=\"currentColor\"";
        if (level < kOpacityLevels)
            svg += " fill-opacity=\"" + QByteArray::number(double(level) / kOpacityLevels) + '"';
        svg += " d=\"" + paths[level] + "\"/>\n";
    }
    return svg + "</svg>\n";
}

struct IconFile {
    QString directory;
    QByteArray bytes;
};

} // namespace

StatusNotifierIcon::StatusNotifierIcon(int itemNumber)
    : m_itemNumber(itemNumber) {}

StatusNotifierIcon::~StatusNotifierIcon() {
    removeFiles();
}

bool StatusNotifierIcon::isSymbolic(const StatusItemImage &image) {
    // A bitmap in its own colours would lose them to the host's one colour.
    const bool isAllInk = !image.symbol.isNull() || image.picture.isNull() || image.isTemplate;
    return isAllInk && !image.hasOwnInk;
}

bool StatusNotifierIcon::setImage(const StatusItemImage &image) {
    if (image.isNull()) {
        removeFiles();
        return !std::exchange(m_iconName, QString()).isEmpty();
    }
    const bool symbolic = isSymbolic(image);
    std::vector<IconFile> files;
    if (symbolic) {
        files.push_back({kSymbolicDirectory, symbolicSvg(image)});
    } else {
        for (const int size : StatusItemImage::kTraySizes)
            if (const auto picture = Image::fromQImage(image.render(size)))
                files.push_back({fixedSizeDirectory(size), picture->pngData()});
    }
    QCryptographicHash content(QCryptographicHash::Sha256);
    for (const IconFile &file : files)
        content.addData(file.bytes);
    const QString name = QStringLiteral("kestrova-tray-%1-%2%3")
                             .arg(m_itemNumber)
                             .arg(QString::fromLatin1(content.result().toHex().left(16)))
                             .arg(symbolic ? QStringLiteral("-symbolic") : QString());
    const QString folder = themeFolder();
    if (name == m_iconName && folder == m_themePath)
        return false;

    QStringList written;
    for (const IconFile &file : files) {
        const QString directory = folder + QLatin1Char('/') + kThemeName + QLatin1Char('/') + file.directory;
        const QString path = directory + QLatin1Char('/') + name +
                             (symbolic ? QStringLiteral(".svg") : QStringLiteral(".png"));
        QSaveFile out(path);
        if (folder.isEmpty() || !QDir().mkpath(directory) || !out.open(QIODevice::WriteOnly) ||
            out.write(file.bytes) < 0 || !out.commit()) {
            // No name rather than a stale picture: hosts that can fall back to the pixmaps.
            qCWarning(lcTrayIcon) << "could not write the tray icon" << path << out.errorString();
            for (const QString &done : std::as_const(written))
                QFile::remove(done);
            removeFiles();
            return !std::exchange(m_iconName, QString()).isEmpty();
        }
        written.append(path);
    }
    removeFiles();
    m_files = written;
    m_themePath = folder;
    m_iconName = name;
    return true;
}

void StatusNotifierIcon::removeFiles() {
    for (const QString &file : std::as_const(m_files))
        QFile::remove(file);
    m_files.clear();
}

} // namespace kestrova::platform::desktop
