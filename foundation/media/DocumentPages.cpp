#include "DocumentPages.h"

#include "foundation/files/FileSystemCalls_p.h"
#include "foundation/media/HelperProgram.h"

#include <QCoreApplication>
#include <QFile>
#include <QMimeDatabase>
#include <QPainter>
#include <QPdfDocument>
#include <QSizeF>

#include <algorithm>
#include <cstdlib>
#include <cmath>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrova {

namespace {

// A page picture wider than this is never asked for; a page taller than this many widths (a strip) is cut.
constexpr int kWidestPage = 4096;
constexpr double kTallestPageInWidths = 4.0;

HelperProgram &pageProgram() {
    static HelperProgram shared;
    return shared;
}

} // namespace

bool isPagedDocumentType(const QString &contentType) {
    const QMimeType type = QMimeDatabase().mimeTypeForName(contentType);
    return type.isValid() && type.inherits(QStringLiteral("application/pdf"));
}

void setDocumentPageProgram(const QByteArray &program) {
    pageProgram().set(program);
}

QByteArray documentPageProgram() {
    return pageProgram().get();
}

std::optional<DocumentPage> drawDocumentPage(const QByteArray &path, int index, int width,
                                             const ThumbnailerLimits &limits) {
    if (index < 0 || width <= 0 || width > kWidestPage || !isFilledRegularFile(path))
        return std::nullopt;
    const QByteArray program = documentPageProgram();
    const ThumbnailerLimits bounded = helperLimits(limits);
    const int side = int(std::ceil(width * kTallestPageInWidths));
    std::optional<QImage> picture = drawnPicture(
        [&](const QByteArray &output) {
            return std::vector<QByteArray>{
                program, kDrawDocumentPageOption, path, QByteArray::number(index), QByteArray::number(width),
                output};
        },
        side, bounded);
    if (!picture)
        return std::nullopt;
    bool isNumber = false;
    const int pageCount = picture->text(QStringLiteral("Pages")).toInt(&isNumber);
    if (!isNumber || pageCount <= index)
        return std::nullopt;
    return DocumentPage{std::move(*picture), index, pageCount};
}

int drawDocumentPageHere(int argc, char **argv) {
    if (argc != 6 || QByteArray(argv[1]) != kDrawDocumentPageOption)
        return 2;
    const QByteArray path = argv[2];
    bool isIndex = false, isWidth = false;
    const int index = QByteArray(argv[3]).toInt(&isIndex);
    const int width = QByteArray(argv[4]).toInt(&isWidth);
    const QString output = QFile::decodeName(argv[5]);
    if (!isIndex || !isWidth || index < 0 || width <= 0 || width > kWidestPage || !isFilledRegularFile(path))
        return 2;
    // Read without moving the file's access time where the system permits (our own files): drawing a
    // preview is no opening of the file.
    const int fd = openWithoutTouching(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat opened {};
    if (fd < 0 || ::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode))
        return 2;
    QCoreApplication application(argc, argv);
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        return 1;
    QPdfDocument document;
    document.load(&file);
    if (document.status() != QPdfDocument::Status::Ready || index >= document.pageCount())
        return 1;
    const QSizeF points = document.pagePointSize(index);
    if (!(points.width() > 0) || !(points.height() > 0))
        return 1;
    const double height = std::min(width * points.height() / points.width(), width * kTallestPageInWidths);
    QImage page = document.render(index, QSize(width, std::max(1, int(std::lround(height)))));
    if (page.isNull())
        return 1;
    // The page on white, as it prints: a page with no background of its own is transparent.
    QImage onWhite(page.size(), QImage::Format_RGB32);
    onWhite.fill(Qt::white);
    QPainter(&onWhite).drawImage(0, 0, page);
    onWhite.setText(QStringLiteral("Pages"), QString::number(document.pageCount()));
    const bool isWritten = onWhite.save(output, "PNG");
    // Ends at once, the page written: what the process holds goes with it, and the document's library is
    // not asked to tidy up state that a hostile file may have left odd.
    std::_Exit(isWritten ? 0 : 1);
}

} // namespace kestrova
