/*
 * Exercises KvImage's writing of PNG, JPEG, TIFF, GIF and HEIC files, checking what reads back
 * (size, colours, resolution, transparency, size limits, JPEG quality) and that a failed write
 * leaves the old file as it was and no partial one. Other tests cover the error kinds and their
 * messages, the numbered names of uniqueFileURL, the screenshot extended attribute, home shown as
 * a tilde in paths, and KvImage's pixel scale, template copies and PNG data. Each fixture test
 * gets a fresh temporary folder beside the build folder, removed with the fixture. The red and
 * blue halves of twoColours show a mirrored or wrongly scaled result.
 */
#include "foundation/files/ExtendedAttributes.h"
#include "foundation/files/UniqueFileUrl.h"
#include "foundation/files/WellKnownFolders.h"
#include "foundation/images/ImageExport.h"
#include "foundation/testing/ReportedErrors.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <libheif/heif.h>

#include <csignal>

#include <sys/resource.h>
#include <sys/xattr.h>

using namespace kestrova;

namespace {

// Left half red, right half blue, so that a mirrored or scaled-wrong picture shows.
QImage twoColours(int width = 64, int height = 48) {
    QImage image(width, height, QImage::Format_ARGB32);
    QPainter painter(&image);
    painter.fillRect(0, 0, width / 2, height, Qt::red);
    // Using width - width / 2 covers the last column on odd widths: 65 wide gives 32 red and 33
    // blue columns, so no uninitialised pixel of the ARGB32 image is left.
    painter.fillRect(width / 2, 0, width - width / 2, height, Qt::blue);
    return image;
}

void expectTwoColours(const QImage &image, int tolerance) {
    ASSERT_FALSE(image.isNull());
    // Samples the middle of each half, away from the seam, so that lossy formats blurring the edge
    // do not matter; on 64 by 48 these are (16, 24) and (48, 24), and `tolerance` absorbs colour
    // shifts from compression.
    const QColor left = image.pixelColor(image.width() / 4, image.height() / 2);
    const QColor right = image.pixelColor(image.width() * 3 / 4, image.height() / 2);
    EXPECT_NEAR(left.red(), 255, tolerance);
    EXPECT_NEAR(left.blue(), 0, tolerance);
    EXPECT_NEAR(right.red(), 0, tolerance);
    EXPECT_NEAR(right.blue(), 255, tolerance);
}

QStringList fileNames(const QString &folder) {
    // Hidden names are listed so that dot-named leftovers show up, and sorting by name lets the
    // result be compared with a fixed list.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

class ImageExportTest : public ::testing::Test {
protected:
    // Under the build folder rather than /tmp, which may be a tmpfs without user attributes.
    QTemporaryDir m_folder{QDir::currentPath() + QStringLiteral("/../image-export-XXXXXX")};

    QUrl fileURL(const QString &name) const { return QUrl::fromLocalFile(m_folder.filePath(name)); }
    // Opening for writing creates an empty file, or empties an existing one; the QFile closes it
    // on destruction.
    void touch(const QString &name) const { QFile(m_folder.filePath(name)).open(QIODevice::WriteOnly); }
};

TEST_F(ImageExportTest, EachFormatReadsBackWithItsSizeColoursAndResolution) {
    const KvImage image(twoColours());
    for (const char *name : {"plain.png", "photo.jpg", "photo.jpeg", "scan.tif", "scan.tiff"}) {
        SCOPED_TRACE(name);
        // Passes 144 as the resolution and 0.9 as the quality; the file type is not given, so the
        // name's extension decides it.
        const QUrl written = image.write(fileURL(QString::fromLatin1(name)), std::nullopt, 144, 0.9);
        EXPECT_EQ(written, fileURL(QString::fromLatin1(name)));
        QImageReader reader(written.toLocalFile());
        // Reading by content rather than by extension checks that the bytes really are in the
        // format the extension names.
        reader.setDecideFormatFromContent(true);
        const QImage back = reader.read();
        EXPECT_EQ(back.size(), QSize(64, 48));
        expectTwoColours(back, 40);
        // 144 dots per inch in both directions.
        EXPECT_NEAR(back.dotsPerMeterX() * 0.0254, 144, 1);
        EXPECT_NEAR(back.dotsPerMeterY() * 0.0254, 144, 1);
    }
    // No resolution, or the default 72: a PNG claims none (no pHYs chunk), the others 72, never the screen's.
    for (const std::optional<int> dpi : {std::optional<int>(), std::optional<int>(72)}) {
        const QUrl png = image.write(fileURL(QStringLiteral("default.png")), std::nullopt, dpi, 0.9);
        QFile file(png.toLocalFile());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // "pHYs" is the PNG chunk type that stores the physical resolution, so finding its name in
        // the raw bytes would mean a resolution was written.
        EXPECT_FALSE(file.readAll().contains("pHYs"));
        expectTwoColours(QImage(png.toLocalFile()), 0);
        for (const char *name : {"default.jpg", "default.tif"}) {
            const QImage back(
                image.write(fileURL(QString::fromLatin1(name)), std::nullopt, dpi, 0.9).toLocalFile());
            EXPECT_NEAR(back.dotsPerMeterX() * 0.0254, 72, 1) << name;
        }
    }

    // GIF: the colours of a picture that has few, and its transparent part.
    QImage halfClear = twoColours();
    // Only the top-left pixel is transparent; it is in the red half, so the colour check below
    // still holds.
    halfClear.setPixelColor(0, 0, Qt::transparent);
    const QImage gif(image.write(fileURL(QStringLiteral("few.gif"))).toLocalFile());
    EXPECT_EQ(gif.size(), QSize(64, 48));
    expectTwoColours(gif, 0);
    const QImage clear(KvImage(halfClear).write(fileURL(QStringLiteral("clear.gif"))).toLocalFile());
    // Alpha 0 at (0, 0) shows that GIF kept the transparent pixel, and (40, 20) lies in the blue
    // half.
    EXPECT_EQ(qAlpha(clear.pixel(0, 0)), 0);
    EXPECT_EQ(clear.pixelColor(40, 20), QColor(Qt::blue));

    // The longer side is fitted to the size limit, the shape kept; a limit above the size changes nothing.
    const QImage limited(image.write(fileURL(QStringLiteral("small.png")), 32).toLocalFile());
    // A limit of 32 on a 64 by 48 picture fits the longer side: 64 becomes 32 and 48 becomes 24,
    // keeping 4:3.
    EXPECT_EQ(limited.size(), QSize(32, 24));
    expectTwoColours(limited, 0);
    EXPECT_EQ(QImage(image.write(fileURL(QStringLiteral("same.png")), 500).toLocalFile()).size(),
              QSize(64, 48));

    // Quality matters to JPEG: a lower one makes a smaller file.
    QImage grain(128, 128, QImage::Format_RGB32);
    for (int y = 0; y < grain.height(); ++y)
        for (int x = 0; x < grain.width(); ++x)
            grain.setPixel(x, y, qRgb((x * 37 + y * 11) % 256, (x * y) % 256, (x ^ y) * 2 % 256));
    const KvImage noisy(grain);
    const qint64 best =
        QFile(noisy.write(fileURL(QStringLiteral("best.jpg")), std::nullopt, std::nullopt, 1).toLocalFile())
            .size();
    const qint64 worst =
        QFile(noisy.write(fileURL(QStringLiteral("worst.jpg")), std::nullopt, std::nullopt, 0).toLocalFile())
            .size();
    EXPECT_LT(worst, best);

    // No partial or temporary files stay behind.
    for (const QString &name : fileNames(m_folder.path()))
        EXPECT_FALSE(name.startsWith(QLatin1Char('.'))) << name.toStdString();
}

TEST_F(ImageExportTest, HeicIsAnHevcImageOfTheSameSize) {
    const QUrl written =
        KvImage(twoColours()).write(fileURL(QStringLiteral("phone.heic")), std::nullopt, std::nullopt, 0.8);
    QFile file(written.toLocalFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // An ISO media file starts with a 4-byte box length and then "ftyp", followed by the major
    // brand, here "heic".
    EXPECT_EQ(bytes.mid(4, 8), QByteArray("ftypheic"));

    heif_context *context = heif_context_alloc();
    ASSERT_EQ(
        heif_context_read_from_memory_without_copy(context, bytes.constData(), size_t(bytes.size()), nullptr)
            .code,
        heif_error_Ok);
    heif_image_handle *handle = nullptr;
    ASSERT_EQ(heif_context_get_primary_image_handle(context, &handle).code, heif_error_Ok);
    EXPECT_EQ(heif_image_handle_get_width(handle), 64);
    EXPECT_EQ(heif_image_handle_get_height(handle), 48);
    heif_image *decoded = nullptr;
    ASSERT_EQ(
        heif_decode_image(handle, &decoded, heif_colorspace_RGB, heif_chroma_interleaved_RGB, nullptr).code,
        heif_error_Ok);
    int stride = 0;
    const uint8_t *plane = heif_image_get_plane_readonly(decoded, heif_channel_interleaved, &stride);
    // This QImage constructor wraps the plane without copying, so it is used before the decoded
    // image is released.
    const QImage back(plane, 64, 48, stride, QImage::Format_RGB888);
    expectTwoColours(back, 40);
    heif_image_release(decoded);
    heif_image_handle_release(handle);
    heif_context_free(context);
}

TEST_F(ImageExportTest, UnwritableRequestsFailClearlyAndLeaveNoFile) {
    const KvImage image(twoColours());
    // Extensions are compared exactly.
    try {
        image.write(fileURL(QStringLiteral("Shout.PNG")));
        ADD_FAILURE() << "an upper-case extension was accepted";
    } catch (const ImageWriteError &error) {
        EXPECT_EQ(error.kind(), ImageWriteError::Kind::unsupportedFileType);
        // The message uses curly quotes around the type, as compared here.
        EXPECT_TRUE(error.localizedDescription().startsWith(QStringLiteral("The file type “")));
        EXPECT_TRUE(error.localizedDescription().endsWith(QStringLiteral("” is not supported.")));
    }
    EXPECT_THROW(image.write(fileURL(QStringLiteral("noextension"))), ImageWriteError);
    try {
        // A KvImage with a point size but no pixels; the message expected below is compared as it
        // stands.
        KvImage(QImage(), QSizeF(10, 10)).write(fileURL(QStringLiteral("empty.png")));
        ADD_FAILURE() << "an image without pixels was written";
    } catch (const Error &error) {
        EXPECT_EQ(error.localizedDescription(), QStringLiteral("Could not get CGImage from image."));
    }

    // A folder that is not there.
    const QUrl missing = fileURL(QStringLiteral("gone/picture.png"));
    try {
        image.write(missing);
        ADD_FAILURE() << "wrote into a missing folder";
    } catch (const ImageWriteError &error) {
        EXPECT_EQ(error.kind(), ImageWriteError::Kind::destination);
        EXPECT_TRUE(
            error.localizedDescription().contains(QStringLiteral("you don't have permission to write")));
        EXPECT_TRUE(error.localizedFailureReason().has_value());
    }

    // A disk that fills up half-way: the write fails with the system's reason, and neither the old file
    // nor a part of the new one is lost or left behind.
    {
        QFile kept(m_folder.filePath(QStringLiteral("kept.png")));
        ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
        kept.write("old contents");
    }
    // The file size limit is lowered to 1000 bytes for this process, so writing the 400 by 400
    // picture below is expected to run past it part-way.
    rlimit previous;
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
    // By default passing the size limit raises SIGXFSZ, which ends the process; ignoring it makes
    // the write fail with an error instead.
    const auto previousSignal = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = previous;
    small.rlim_cur = 1000;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    bool failed = false;
    try {
        KvImage(twoColours(400, 400))
            .write(fileURL(QStringLiteral("kept.png")), std::nullopt, std::nullopt, 1);
    } catch (const ImageWriteError &error) {
        failed = true;
        EXPECT_EQ(error.kind(), ImageWriteError::Kind::write);
        EXPECT_TRUE(error.localizedDescription().startsWith(QStringLiteral("Failed to write image to “")));
    }
    ::setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousSignal);
    EXPECT_TRUE(failed);
    QFile kept(m_folder.filePath(QStringLiteral("kept.png")));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    // The old contents survive only if the new picture went to another file that would have
    // replaced kept.png on success.
    EXPECT_EQ(kept.readAll(), QByteArray("old contents"));
    EXPECT_EQ(fileNames(m_folder.path()), QStringList{QStringLiteral("kept.png")});
}

TEST_F(ImageExportTest, NumberedNamesNeverReplaceAFile) {
    EXPECT_EQ(uniqueFileURL(fileURL(QStringLiteral("Photo.png"))).toLocalFile(),
              m_folder.filePath(QStringLiteral("Photo.png")));
    touch(QStringLiteral("Photo.png"));
    EXPECT_EQ(uniqueFileURL(fileURL(QStringLiteral("Photo.png"))).toLocalFile(),
              m_folder.filePath(QStringLiteral("Photo (1).png")));
    // A numbered name counts on from its number, and its bare form comes first.
    touch(QStringLiteral("Photo (4).png"));
    // Photo.png and Photo (4).png exist while Photo (3).png does not, yet the answer is Photo
    // (5).png.
    EXPECT_EQ(uniqueFileURL(fileURL(QStringLiteral("Photo (3).png"))).toLocalFile(),
              m_folder.filePath(QStringLiteral("Photo (5).png")));
    // Other.png does not exist, so the bare form of the numbered name is returned.
    EXPECT_EQ(uniqueFileURL(fileURL(QStringLiteral("Other (3).png"))).toLocalFile(),
              m_folder.filePath(QStringLiteral("Other.png")));
    // Only " (digits)" at the very end counts; hidden names and names without extension work too.
    touch(QStringLiteral("Photo(2).png"));
    // Without the space, "(2)" is part of the name, so " (1)" is added after it.
    EXPECT_EQ(uniqueFileURL(fileURL(QStringLiteral("Photo(2).png"))).toLocalFile(),
              m_folder.filePath(QStringLiteral("Photo(2) (1).png")));
    touch(QStringLiteral(".hidden"));
    EXPECT_EQ(uniqueFileURL(fileURL(QStringLiteral(".hidden"))).toLocalFile(),
              m_folder.filePath(QStringLiteral(".hidden (1)")));

    const KvImage image(twoColours());
    // Photo.png already exists (empty, from touch), so with the last argument true the writes take
    // Photo (1).png and then Photo (2).png, leaving Photo.png empty.
    const QUrl first = image.write(fileURL(QStringLiteral("Photo.png")), ImageFileType::png, true);
    const QUrl second = image.write(fileURL(QStringLiteral("Photo.png")), ImageFileType::png, true);
    EXPECT_EQ(first.toLocalFile(), m_folder.filePath(QStringLiteral("Photo (1).png")));
    EXPECT_EQ(second.toLocalFile(), m_folder.filePath(QStringLiteral("Photo (2).png")));
    EXPECT_EQ(QFile(m_folder.filePath(QStringLiteral("Photo.png"))).size(), 0);
    EXPECT_EQ(QImage(second.toLocalFile()).size(), QSize(64, 48));
}

TEST_F(ImageExportTest, ScreenshotsCarryTheirMarkAndPathsShowHomeAsTilde) {
    KvImage image(twoColours());
    QUrl written;
    try {
        written = image.write(fileURL(QStringLiteral("shot.png")), std::nullopt, std::nullopt, 1,
                              /*isScreenshot=*/true);
    } catch (const ImageWriteError &error) {
        // Some file systems refuse user extended attributes; the test is then skipped rather than
        // failed.
        if (error.localizedFailureReason().value_or(QString()).contains(QStringLiteral("not supported")))
            GTEST_SKIP() << "user extended attributes are not supported here";
        throw;
    }
    char buffer[64];
    const QByteArray path = QFile::encodeName(written.toLocalFile());
    // getxattr returns -1 when the attribute is missing; qMax keeps the QByteArray length at 0
    // then, so the comparison fails cleanly.
    const ssize_t size =
        ::getxattr(path.constData(), "user.com.apple.metadata:kMDItemIsScreenCapture", buffer, sizeof buffer);
    EXPECT_EQ(QByteArray(buffer, int(qMax(ssize_t(0), size))), ExtendedAttributes::binaryPropertyList(true));
    const QUrl plain = image.write(fileURL(QStringLiteral("plain.png")));
    EXPECT_LT(::getxattr(QFile::encodeName(plain.toLocalFile()).constData(),
                         "user.com.apple.metadata:kMDItemIsScreenCapture", buffer, sizeof buffer),
              0);

    // cleanPath drops any trailing slash, so that home + "/Pictures" has exactly one slash.
    const QString home = QDir::cleanPath(url::realHomeDirectory().path());
    EXPECT_EQ(ImageWriteError::displayPath(QUrl::fromLocalFile(home + QStringLiteral("/Pictures/a.png"))),
              QStringLiteral("~/Pictures/a.png"));
    // A neighbour whose name merely starts with the home folder's is shown as it is.
    EXPECT_EQ(ImageWriteError::displayPath(QUrl::fromLocalFile(home + QStringLiteral("by/a.png"))),
              home + QStringLiteral("by/a.png"));
    EXPECT_EQ(
        ImageWriteError(ImageWriteError::Kind::write, QUrl::fromLocalFile(home + QStringLiteral("/b.tiff")))
            .localizedDescription(),
        QStringLiteral("Failed to write image to “~/b.tiff”"));
}

TEST(KvImageTest, PixelScaleTemplateCopiesAndPngData) {
    // 200 by 100 pixels in 100 by 50 points give a pixel scale of 2.
    const KvImage retina(twoColours(200, 100), QSizeF(100, 50));
    EXPECT_DOUBLE_EQ(retina.pixelScale(), 2);
    // Without pixels the point size stands in.
    EXPECT_DOUBLE_EQ(KvImage(QImage(), QSizeF(10, 10)).pixelScale(), 1);

    // Errors reported while `reported` lives are collected; a zero point width gives exactly one,
    // and the scale falls back to 1.
    kestrova::testing::ReportedErrors reported;
    EXPECT_DOUBLE_EQ(KvImage(QImage(), QSizeF(0, 5)).pixelScale(), 1);
    ASSERT_EQ(reported.errors().size(), 1);
    EXPECT_EQ(reported.errors().first().localizedDescription(), QStringLiteral("pixelSize or size is zero"));

    // copy(true) returns a template copy and leaves `retina` unchanged; copy(false) clears the
    // flag again.
    const KvImage templated = retina.copy(true);
    EXPECT_TRUE(templated.isTemplate());
    EXPECT_FALSE(retina.isTemplate());
    EXPECT_FALSE(templated.copy(false).isTemplate());

    const auto png = retina.pngData();
    ASSERT_TRUE(png.has_value());
    // The PNG data holds the full 200 by 100 pixels, not the 100 by 50 point size.
    EXPECT_EQ(QImage::fromData(*png, "PNG").size(), QSize(200, 100));
    EXPECT_FALSE(KvImage().pngData().has_value());
    EXPECT_EQ(debugDescription(ImagePixelFormat::bgra), QStringLiteral("CGImage.PixelFormat(BGRA)"));
}

} // namespace
