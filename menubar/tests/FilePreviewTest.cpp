/*
 * Tests how a file's facts and preview are read, chosen and shown. FileDetails::load reads them
 * off the calling thread, and the tests spin the event loop with processEventsUntil until
 * isFinished. The free-standing tests check which preview kind each sort of file gets: pictures,
 * text, scripts, empty, corrupt, oversized and special files, and a read that times out. They also
 * check the thumbnail written to the desktop's cache and that the access time is untouched.
 * FilePreviewMenuTest pops file submenus up through a desktop MenuPresenter and finds the
 * FilePreviewRow inside them, waiting until it switches to a PreviewScreen. An in-memory
 * pasteboard catches what Copy Dimensions writes.
 */
#include "FolderMenuTesting_p.h"

#include "menubar/FileActions.h"
#include "menubar/FileDetails.h"
#include "menubar/views/FileInfoViews.h"
#include "menubar/views/PreviewScreen.h"

#include "foundation/app/KvApp.h"
#include "foundation/media/DesktopThumbnailer.h"
#include "foundation/media/DocumentPages.h"
#include "foundation/media/MoviePlayer.h"
#include "foundation/media/Thumbnail.h"
#include "platform/menus/Menu.h"
#include "platform/workspace/Pasteboard.h"
#include "platform/desktop/menus/MenuPresenter.h"
#include "platform/testing/EventLoop.h"
#include "platform/testing/InMemoryPasteboard.h"
#include "platform/testing/TestMedia.h"
#include "ui-kit/views/HostingView.h"
#include "ui-kit/views/QuickLookPreview.h"

#include <QApplication>
#include <QBuffer>
#include <QCryptographicHash>
#include <QFontMetricsF>
#include <QImageReader>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QPdfWriter>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>
#include <QWheelEvent>
#include <QWidgetAction>

#include <cmath>
#include <future>
#include <limits>
#include <tuple>

#include <fcntl.h>
#include <sys/stat.h>

namespace kestrova::testing {
namespace {

// Writes a solid-colour picture in the format QImage::save picks from the path's suffix. It
// returns the path so the call can be nested inside loaded(). EXPECT rather than ASSERT is used
// because gtest's ASSERT cannot return from a function that returns a value.
QString writePicture(const QString &path, QSize size) {
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(QColor(30, 120, 200));
    EXPECT_TRUE(picture.save(path));
    return path;
}

// Writes raw bytes with no encoding step. The QFile is closed when the function returns, so the
// bytes are on disk before anyone reads the file.
QString writeFile(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

// Starts a load and pumps events until it finishes. It also checks the load did not time out,
// because a timed-out load falls back to the drag handle and would hide the kind the real read
// chose.
std::shared_ptr<FileDetails> loaded(const QString &path) {
    auto details = FileDetails::load(QUrl::fromLocalFile(path));
    EXPECT_TRUE(processEventsUntil([&] { return details->isFinished(); }));
    EXPECT_FALSE(details->didTimeOut());
    return details;
}

// Movies, sounds, archives and executables go through a thumbnail picture. Transport streams,
// plain text and PDF return false, since they get their own movie, text and document kinds.
TEST(FilePreviewTest, PicturesFollowTheTypeAndHeightsNeverDivideByZero) {
    EXPECT_TRUE(shouldUseImage(QStringLiteral("image/png"), QStringLiteral("png")));
    EXPECT_TRUE(shouldUseImage(QStringLiteral("video/mp4"), QStringLiteral("mp4")));
    EXPECT_TRUE(shouldUseImage(QStringLiteral("audio/ogg"), QStringLiteral("ogg")));
    EXPECT_TRUE(shouldUseImage(QStringLiteral("application/zip"), QStringLiteral("zip")));
    EXPECT_TRUE(shouldUseImage(QStringLiteral("application/x-executable"), QString()));
    EXPECT_FALSE(shouldUseImage(QStringLiteral("video/mp2t"), QStringLiteral("ts")));
    EXPECT_FALSE(shouldUseImage(QStringLiteral("text/plain"), QStringLiteral("txt")));
    EXPECT_FALSE(shouldUseImage(QStringLiteral("application/pdf"), QStringLiteral("pdf")));

    const QFont font = QApplication::font();
    QFont small = font;
    small.setPointSizeF(10);
    // The expected height of one line of text: a 10-point copy of the application font, wrapped at
    // 400 wide and rounded up. For "hello" with a length of 6, previewHeight adds 40 to this.
    const double oneLine =
        std::ceil(QFontMetricsF(small)
                      .boundingRect(QRectF(0, 0, 400, 1e6), Qt::TextWordWrap, QStringLiteral("hello"))
                      .height());
    EXPECT_EQ(previewHeight(QStringLiteral("hello"), 6, std::nullopt, font), oneLine + 40);
    // Replacing each of the 1999 'x' characters with "x\n" gives 1999 lines (3998 characters), far
    // taller than the box, so the height is capped at 400.
    const QString longText = QString(1999, QLatin1Char('x')).replace(QLatin1Char('x'), QStringLiteral("x\n"));
    EXPECT_EQ(previewHeight(longText, 1999, std::nullopt, font), 400);
    // When a ratio is given it sets the height even for short text: a ratio of 2.0 gives 200, half
    // the 400 width. A length of 2000 with no ratio gives the 400 cap. A ratio of 0.5 would be
    // twice as tall as wide, so it too stops at 400.
    EXPECT_EQ(previewHeight(QStringLiteral("hello"), 2000, 2.0, font), 200);
    EXPECT_EQ(previewHeight(QStringLiteral("hello"), 2000, std::nullopt, font), 400);
    EXPECT_EQ(previewHeight(std::nullopt, 10, 0.5, font), 400);
    // Zero, negative, infinite and NaN ratios all give the 400 fallback and never a division
    // result. The streamed value names the ratio that failed.
    for (const double broken :
         {0.0, -1.0, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()})
        EXPECT_EQ(previewHeight(std::nullopt, 10, broken, font), 400) << broken;
}

// A 2:1 picture of 1600 × 800 is fitted into the 400 × 400 box, scaled by the device pixel ratio.
TEST(FilePreviewTest, ThumbnailsAreMadeOnceAndStoredInTheSharedCache) {
    QTemporaryDir folder;
    const QString path = writePicture(folder.filePath(QStringLiteral("wide.png")), QSize(1600, 800));
    const QUrl url = QUrl::fromLocalFile(path);
    const auto details = loaded(path);
    ASSERT_TRUE(details->preview());
    const FilePreviewContent &preview = *details->preview();
    EXPECT_EQ(preview.kind, FilePreviewContent::Kind::picture);
    EXPECT_TRUE(preview.shouldUseImage);
    // At a device pixel ratio of 1 the box is 400 × 400 and the thumbnail is 400 × 200, keeping
    // the 2:1 shape.
    const QSize fitting = QSize(400, 400) * qApp->devicePixelRatio();
    EXPECT_EQ(preview.thumbnail.size(), QSize(fitting.width(), fitting.width() / 2));
    EXPECT_EQ(details->facts()->dimensions, QSize(1600, 800));

    // Stored as the desktop's cache expects it: x-large, private, with the file's URI and time.
    const QString cached =
        QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
        QStringLiteral("/thumbnails/x-large/") +
        QString::fromLatin1(QCryptographicHash::hash(url.toEncoded(), QCryptographicHash::Md5).toHex()) +
        QStringLiteral(".png");
    // The cache file name is the MD5 hex of the encoded file URI, following the freedesktop
    // thumbnail layout.
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(cached).constData(), &status), 0);
    // Only the owner may read or write the cached thumbnail.
    EXPECT_EQ(status.st_mode & 0777, 0600U);
    const QImage stored(cached);
    // The x-large cache size bounds the longer side at 512, so the 2:1 picture is stored as 512 ×
    // 256, independent of the screen's pixel ratio.
    EXPECT_EQ(stored.size(), QSize(512, 256));
    EXPECT_EQ(stored.text(QStringLiteral("Thumb::URI")), QString::fromLatin1(url.toEncoded()));
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &status), 0);
    // Thumb::MTime holds the picture's modification time in whole seconds. This lets a later
    // reader tell whether the thumbnail is stale.
    EXPECT_EQ(stored.text(QStringLiteral("Thumb::MTime")), QString::number(status.st_mtim.tv_sec));
    // A later request for a 400 × 400 preview finds the stored thumbnail again.
    EXPECT_TRUE(url::cachedThumbnail(url, QSize(400, 400)));
    // No temporary file is left next to the finished thumbnail.
    EXPECT_EQ(QDir(QFileInfo(cached).path()).entryList(QDir::Files).filter(QStringLiteral(".tmp")).size(), 0);
}

TEST(FilePreviewTest, TextEmptyHugeCorruptAndSpecialFiles) {
    QTemporaryDir folder;
    // UTF-8 text with non-ASCII letters comes back exactly as written. Text has no pixel
    // dimensions.
    const auto text = loaded(writeFile(folder.filePath(QStringLiteral("note.txt")), "Grüße\nzwei Zeilen\n"));
    EXPECT_EQ(text->preview()->kind, FilePreviewContent::Kind::text);
    EXPECT_EQ(text->preview()->text, QStringLiteral("Grüße\nzwei Zeilen\n"));
    EXPECT_FALSE(text->preview()->shouldUseImage);
    EXPECT_FALSE(text->facts()->dimensions);

    // An empty file named like a picture cannot be decoded, so it falls back to the drag handle.
    const auto empty = loaded(writeFile(folder.filePath(QStringLiteral("empty.png")), {}));
    EXPECT_EQ(empty->preview()->kind, FilePreviewContent::Kind::dragHandle);

    // Not text after all: the drag handle rather than garbage.
    const auto binary =
        loaded(writeFile(folder.filePath(QStringLiteral("data.txt")), QByteArray("caf\xc3\x28 \xff\xfe")));
    EXPECT_EQ(binary->preview()->kind, FilePreviewContent::Kind::dragHandle);
    // 5000 bytes of valid text are more than the text preview takes, so the drag handle is shown
    // instead.
    const auto large = loaded(writeFile(folder.filePath(QStringLiteral("long.txt")), QByteArray(5000, 'a')));
    EXPECT_EQ(large->preview()->kind, FilePreviewContent::Kind::dragHandle);

    // A header that claims 60000 × 60000 pixels: its size is told, but it is never decoded.
    const auto huge =
        loaded(writeFile(folder.filePath(QStringLiteral("huge.png")), pngClaiming(60000, 60000)));
    EXPECT_EQ(huge->facts()->dimensions, QSize(60000, 60000));
    EXPECT_EQ(huge->preview()->kind, FilePreviewContent::Kind::dragHandle);
    // A header with a zero height reports no dimensions at all.
    const auto zero = loaded(writeFile(folder.filePath(QStringLiteral("zero.png")), pngClaiming(100, 0)));
    EXPECT_FALSE(zero->facts()->dimensions);
    // A valid PNG signature followed by nonsense still fails to decode and gets the drag handle.
    const auto corrupt = loaded(
        writeFile(folder.filePath(QStringLiteral("corrupt.png")), QByteArray("\x89PNG\r\n\x1a\nnonsense")));
    EXPECT_EQ(corrupt->preview()->kind, FilePreviewContent::Kind::dragHandle);

    // A FIFO named like a picture is never opened: reading it would block for good.
    const QString fifo = folder.filePath(QStringLiteral("pipe.png"));
    // Creates a named pipe in place of the picture; no writer ever opens it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const auto special = loaded(fifo);
    EXPECT_EQ(special->preview()->kind, FilePreviewContent::Kind::dragHandle);
    EXPECT_FALSE(special->facts()->dimensions);
    // Not even a size is reported for the special file.
    EXPECT_FALSE(special->facts()->fileSize);
}

// The injected reader blocks in facts until the test releases it, so the 50 ms limit is sure to
// pass first.
TEST(FilePreviewTest, AStalledReadGivesUpAfterTheTimeLimitWithoutBlocking) {
    // The promises are held by shared pointers and captured by value. This keeps them alive for
    // the worker however long it stays blocked.
    auto release = std::make_shared<std::promise<void>>();
    std::shared_future<void> released = release->get_future().share();
    auto finished = std::make_shared<std::promise<void>>();
    std::future<void> workerDone = finished->get_future();
    FileDetails::Reader reader;
    reader.facts = [released](const QUrl &) {
        released.wait();
        FileFacts facts;
        facts.kindDescription = QStringLiteral("late");
        return facts;
    };
    reader.preview = [finished](const QUrl &, FileFacts &, FilePreviewContent &preview, QSize) {
        preview.kind = FilePreviewContent::Kind::text;
        finished->set_value();
    };
    const auto details = FileDetails::load(QUrl::fromLocalFile(QStringLiteral("/stalled/mount/movie.mp4")),
                                           std::chrono::milliseconds(50), reader);
    // load returns at once, before the blocked facts read ends.
    EXPECT_FALSE(details->isFinished());
    ASSERT_TRUE(processEventsUntil([&] { return details->isFinished(); }));
    EXPECT_TRUE(details->didTimeOut());
    // On timeout the preview becomes the drag handle, and the row shows its DragMeView.
    EXPECT_EQ(details->preview()->kind, FilePreviewContent::Kind::dragHandle);
    FilePreviewRow row(details, std::nullopt);
    EXPECT_NE(qobject_cast<DragMeView *>(row.currentView()), nullptr);

    // The late answer changes nothing.
    release->set_value();
    // Waits until the worker has passed through the preview step, so the late result has certainly
    // been produced. The events it may have queued are then processed before checking that nothing
    // changed.
    workerDone.wait();
    QCoreApplication::processEvents();
    EXPECT_FALSE(details->facts());
    EXPECT_EQ(details->preview()->kind, FilePreviewContent::Kind::dragHandle);
}

// Scripts and data files that the type database also files as programs are text: shown as such, and never
// run (the script would leave its mark).
TEST(FilePreviewTest, ScriptsAndJsonShowTheirTextAndNothingRuns) {
    QTemporaryDir folder;
    const QString marker = folder.filePath(QStringLiteral("ran"));
    // If the script were ever run, it would create the marker file.
    const QByteArray scriptText = "#!/bin/sh\ntouch '" + QFile::encodeName(marker) + "'\n";
    const QString script = writeFile(folder.filePath(QStringLiteral("tidy.sh")), scriptText);
    // The script is made executable, so only the previewer's choice keeps it from being run.
    QFile(script).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray jsonText = "{\"name\": \"value\", \"count\": 3}\n";
    const QString json = writeFile(folder.filePath(QStringLiteral("settings.json")), jsonText);

    for (const auto &[path, text, type] :
         {std::tuple{script, scriptText, QStringLiteral("application/x-shellscript")},
          std::tuple{json, jsonText, QStringLiteral("application/json")}}) {
        SCOPED_TRACE(path.toStdString());
        const auto details = loaded(path);
        // Both files are checked under their program-like types, so the test covers the path where
        // the type alone would not pick text.
        EXPECT_EQ(details->facts()->contentType, type);
        ASSERT_TRUE(details->preview());
        EXPECT_EQ(details->preview()->kind, FilePreviewContent::Kind::text);
        EXPECT_EQ(details->preview()->text, QString::fromUtf8(text));
        EXPECT_FALSE(details->preview()->shouldUseImage);
    }
    // The marker's absence shows the script was read, not run.
    EXPECT_FALSE(QFile::exists(marker));
    // A picture written as XML text is still a picture.
    EXPECT_TRUE(shouldUseImage(QStringLiteral("image/svg+xml"), QStringLiteral("svg")));
}

// Previewing a file is not opening it: the access time stays where it was for every kind of preview (a
// document's page, a movie's frame from the desktop's thumbnailer and from our player, a picture, a text),
// though it lies before the modification time, where the system would otherwise move it on a read.
TEST(FilePreviewTest, PreviewsLeaveTheAccessTimeAlone) {
    // The document page and movie programs are set from build-time definitions before any preview
    // is made.
    setDocumentPageProgram(KESTROVA_DOCUMENT_PAGE_PROGRAM);
    MoviePlayer::setProgram(KESTROVA_MOVIE_PROGRAM);
    QTemporaryDir folder;
    const QString document = folder.filePath(QStringLiteral("letter.pdf"));
    ASSERT_TRUE(writeTestPdf(document));
    const QString stream = folder.filePath(QStringLiteral("clip.ts"));
    ASSERT_TRUE(writeTestMovie(stream, {.size = QSize(64, 36), .frameCount = 10}));
    const QString movie = folder.filePath(QStringLiteral("clip.mp4"));
    ASSERT_TRUE(writeTestMovie(movie, {.size = QSize(64, 36), .frameCount = 10}));
    const QString picture = writePicture(folder.filePath(QStringLiteral("photo.png")), QSize(80, 60));
    const QString text = writeFile(folder.filePath(QStringLiteral("note.txt")), "one line");
    // A fixed access time, set below so that it lies before the file's modification time.
    const struct timespec in2022 { 1'650'000'000, 0 };

    for (const QString &path : {document, stream, movie, picture, text}) {
        SCOPED_TRACE(path.toStdString());
        const QByteArray name = QFile::encodeName(path);
        // times[0] sets the access time and times[1] with UTIME_OMIT leaves the modification time
        // alone. Each file is reset before each load so earlier reads cannot mask a change.
        const struct timespec times[2] = {in2022, {0, UTIME_OMIT}};
        ASSERT_EQ(::utimensat(AT_FDCWD, name.constData(), times, 0), 0);
        const auto details = loaded(path);
        ASSERT_TRUE(details->preview());
        const FilePreviewContent &preview = *details->preview();
        // A movie's thumbnail is only expected when the desktop has a thumbnailer for its content
        // type.
        const bool hasThumbnailer =
            DesktopThumbnailer::forContentType(details->facts()->contentType.value_or(QString())).has_value();
        if (path == document) {
            EXPECT_EQ(preview.kind, FilePreviewContent::Kind::document);
        } else if (path == text) {
            EXPECT_EQ(preview.kind, FilePreviewContent::Kind::text);
        } else if (path == picture || hasThumbnailer) {
            EXPECT_FALSE(preview.thumbnail.isNull());
        }
        // The transport stream is also played by MoviePlayer until a frame is shown, allowing up
        // to 30 s. This checks that the player, not just the thumbnailer, leaves the access time
        // alone.
        if (path == stream) {
            EXPECT_EQ(preview.kind, FilePreviewContent::Kind::movie);
            MoviePlayer player;
            bool isShown = false;
            QObject::connect(&player, &MoviePlayer::frameShown, [&] { isShown = true; });
            ASSERT_TRUE(player.start(name, QSize(64, 36)));
            ASSERT_TRUE(processEventsUntil([&] { return isShown; }, std::chrono::seconds(30)));
        }
        struct stat status {};
        ASSERT_EQ(::stat(name.constData(), &status), 0);
        EXPECT_EQ(status.st_atim.tv_sec, in2022.tv_sec);
    }
}

// Fixture that pops up file submenus and digs out the preview widgets inside them.
class FilePreviewMenuTest : public FolderMenuFixture {
protected:
    // With no modifiers reported, no alternate rows are shown. The menu opens at a fixed point and
    // is waited on until visible.
    QMenu *open(const std::shared_ptr<platform::Menu> &menu) {
        presenter.setModifierSource([] { return Qt::KeyboardModifiers(); });
        QMenu *shown = presenter.popup(menu, QPoint(20, 20));
        EXPECT_TRUE(processEventsUntil([shown] { return shown->isVisible(); }));
        return shown;
    }
    // The preview row sits inside a QWidgetAction, as the content of its HostingView default
    // widget. When none is found it records a failure without aborting and returns null, so
    // callers must check.
    FilePreviewRow *previewRow(QMenu *shown) {
        for (QAction *action : shown->actions()) {
            auto *widgetAction = qobject_cast<QWidgetAction *>(action);
            auto *view = widgetAction ? qobject_cast<HostingView *>(widgetAction->defaultWidget()) : nullptr;
            if (auto *row = view ? qobject_cast<FilePreviewRow *>(view->content()) : nullptr)
                return row;
        }
        ADD_FAILURE() << "no preview row";
        return nullptr;
    }
    // The file submenu `menu` opened, once its preview arrived.
    PreviewScreen *openPreview(const std::shared_ptr<platform::Menu> &menu) {
        // Returns null when there is no preview row, or when it does not become a PreviewScreen
        // within 10 s.
        FilePreviewRow *row = previewRow(open(menu));
        if (!row || !processEventsUntil([row] { return qobject_cast<PreviewScreen *>(row->currentView()); },
                                        std::chrono::seconds(10)))
            return nullptr;
        return qobject_cast<PreviewScreen *>(row->currentView());
    }
    // Renders the widget offscreen and samples its centre pixel. Page and frame colours fill the
    // whole image, so one pixel is enough.
    static QColor paintedCentre(QuickLookPreview *box) {
        const QImage drawn = box->grab().toImage();
        return drawn.pixelColor(drawn.width() / 2, drawn.height() / 2);
    }
    // Returns the first item whose title matches exactly, or null.
    std::shared_ptr<platform::MenuItem> item(platform::Menu &menu, const QString &title) {
        for (const auto &candidate : menu.items()) {
            if (candidate->title() == title)
                return candidate;
        }
        return nullptr;
    }

    // What choosing `copy` puts on the clipboard as text; the clipboard must then hold that one item,
    // marked as ours.
    QString copiedText(platform::MenuItem &copy) {
        EXPECT_TRUE(copy.performAction());
        // Reads the in-memory pasteboard, not the system one.
        const auto copied = pasteboard.pasteboard().pasteboardItems();
        EXPECT_EQ(copied.size(), 1U);
        if (copied.size() != 1)
            return {};
        // The source entry is the application's id, so the copy is recognisable as coming from
        // this app.
        EXPECT_EQ(copied[0].string(QString::fromLatin1(platform::PasteboardType::source)), KvApp::id());
        return copied[0].string(QString::fromLatin1(platform::PasteboardType::string));
    }

    // Presents the platform menus as real QMenus.
    platform::desktop::MenuPresenter presenter;
    ScopedInMemoryPasteboard pasteboard;
};

TEST_F(FilePreviewMenuTest, APictureShowsItsPreviewAndOffersItsDimensions) {
    writePicture(path(QStringLiteral("landscape.png")), QSize(800, 400));
    auto menu = fileSubmenu(url(QStringLiteral("landscape.png")), controller);
    QMenu *shown = open(menu);
    FilePreviewRow *row = previewRow(shown);
    ASSERT_NE(row, nullptr);
    ASSERT_TRUE(processEventsUntil([row] { return qobject_cast<PreviewScreen *>(row->currentView()); }));
    // An 800 × 400 picture fills the 400 width at half the height.
    EXPECT_EQ(qobject_cast<PreviewScreen *>(row->currentView())->boxSize(), QSize(400, 200));

    const auto copy = item(*menu, QStringLiteral("Copy Dimensions"));
    ASSERT_TRUE(copy);
    // Copy Dimensions stays hidden until the dimensions have been read.
    ASSERT_TRUE(processEventsUntil([copy] { return !copy->isHidden(); }));
    bool offered = false;
    // The row is checked among the items shown while Option is held.
    for (const auto &shownItem : menu->displayedItems(platform::Modifier::option))
        offered = offered || shownItem == copy;
    EXPECT_TRUE(offered);
    // The menu is closed before the action runs.
    presenter.close();
    // Dimensions are written as width×height with a multiplication sign.
    EXPECT_EQ(copiedText(*copy), QStringLiteral("800×400"));
}

// A portrait recording (stored 320 × 160, turned a quarter): its size is the one it is shown at, and its
// preview is the frame the desktop's movie thumbnailer made.
TEST_F(FilePreviewMenuTest, AMovieShowsItsFrameAndOffersTheSizeItIsShownAt) {
    ASSERT_TRUE(writeTestMovie(path(QStringLiteral("turned.mp4")),
                               {.size = QSize(320, 160), .frameCount = 25, .rotationDegrees = 90}));
    auto menu = fileSubmenu(url(QStringLiteral("turned.mp4")), controller);
    QMenu *shown = open(menu);
    const auto copy = item(*menu, QStringLiteral("Copy Dimensions"));
    ASSERT_TRUE(copy);
    // The first movie loads the video libraries before it is read: on a loaded machine, under the
    // sanitizers, that has taken longer than the usual wait.
    ASSERT_TRUE(processEventsUntil([copy] { return !copy->isHidden(); }, std::chrono::seconds(30)));
    FilePreviewRow *row = previewRow(shown);
    ASSERT_NE(row, nullptr);
    // The frame is only checked where the desktop has a thumbnailer for MP4.
    if (DesktopThumbnailer::forContentType(QStringLiteral("video/mp4"))) {
        ASSERT_TRUE(processEventsUntil([row] { return qobject_cast<PreviewScreen *>(row->currentView()); },
                                       std::chrono::seconds(30)));
        // As tall as the box allows, half as wide.
        EXPECT_EQ(qobject_cast<PreviewScreen *>(row->currentView())->boxSize(), QSize(400, 400));
    }
    presenter.close();
    // A 90° turn swaps the stored 320 × 160 to 160 × 320, the size the movie is shown at.
    EXPECT_EQ(copiedText(*copy), QStringLiteral("160×320"));
}

TEST_F(FilePreviewMenuTest, ATextFileIsShownAsTextAndHasNoDimensions) {
    writeFile(path(QStringLiteral("note.txt")), "one line");
    auto menu = fileSubmenu(url(QStringLiteral("note.txt")), controller);
    QMenu *shown = open(menu);
    FilePreviewRow *row = previewRow(shown);
    ASSERT_NE(row, nullptr);
    ASSERT_TRUE(processEventsUntil([row] { return qobject_cast<PreviewScreen *>(row->currentView()); }));
    const QSize box = qobject_cast<PreviewScreen *>(row->currentView())->boxSize();
    // Text keeps the full 400 width. Its height is what previewHeight gives for these 8 characters
    // in the row's own font.
    EXPECT_EQ(box.width(), 400);
    EXPECT_EQ(box.height(), int(previewHeight(QStringLiteral("one line"), 8, std::nullopt, row->font())));
    // Text has no dimensions, so Copy Dimensions stays hidden.
    EXPECT_TRUE(item(*menu, QStringLiteral("Copy Dimensions"))->isHidden());
    presenter.close();
}

// A document shows its first page, and the wheel over it pages on and back; what hosts are given is that
// first page.
TEST_F(FilePreviewMenuTest, ADocumentShowsItsFirstPageAndPagesOnAsTheWheelTurns) {
    // The inner block ends the painter and destroys the writer, which completes the PDF before the
    // menu reads it. The pages are red, green and blue.
    setDocumentPageProgram(KESTROVA_DOCUMENT_PAGE_PROGRAM);
    {
        QPdfWriter writer(path(QStringLiteral("pages.pdf")));
        QPainter painter(&writer);
        const std::vector<QColor> colours{Qt::red, Qt::green, Qt::blue};
        for (std::size_t page = 0; page < colours.size(); ++page) {
            if (page > 0)
                writer.newPage();
            painter.fillRect(QRect(0, 0, writer.width(), writer.height()), colours[page]);
        }
    }
    auto menu = fileSubmenu(url(QStringLiteral("pages.pdf")), controller);
    PreviewScreen *screen = openPreview(menu);
    ASSERT_NE(screen, nullptr);
    QuickLookPreview *box = screen->box();
    // The preview knows all three pages, but it paints only the first.
    EXPECT_EQ(box->pageCount(), 3);
    const auto painted = [box] { return paintedCentre(box); };
    EXPECT_EQ(painted(), QColor(Qt::red));
    // An upright page, sized by its proportions within the box.
    EXPECT_EQ(screen->boxSize(), QSize(400, 400));

    // Sends a wheel event at the screen's centre. Its angle delta is in eighths of a degree, so
    // 15° is 120, one notch, and a negative value scrolls down. It returns whether the preview
    // accepted the event.
    const auto turn = [screen](int degrees) {
        const QPointF at(screen->width() / 2.0, screen->height() / 2.0);
        QWheelEvent wheel(at, screen->mapToGlobal(at), QPoint(), QPoint(0, degrees * 8), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(screen, &wheel);
        return wheel.isAccepted();
    };
    EXPECT_TRUE(turn(-15)) << "the menu must not scroll under the preview";
    // One notch down moves to the second, green page.
    ASSERT_TRUE(processEventsUntil([&] { return box->pageIndex() == 1; }, std::chrono::seconds(10)));
    EXPECT_EQ(painted(), QColor(Qt::green));
    // Back past the first page: it stays there.
    turn(15);
    // The first notch back returns to page 0. The second would go below it, so both the shown page
    // and the wanted page must stay at 0.
    turn(15);
    ASSERT_TRUE(processEventsUntil([&] { return box->pageIndex() == 0 && box->wantedPage() == 0; },
                                   std::chrono::seconds(10)));
    EXPECT_EQ(painted(), QColor(Qt::red));

    presenter.close();

    // Loaded again outside the menu: the exported image that hosts receive is the red first page.
    const auto details = loaded(path(QStringLiteral("pages.pdf")));
    ASSERT_EQ(details->preview()->kind, FilePreviewContent::Kind::document);
    const QImage exported = exportedPreview(*details).image;
    ASSERT_FALSE(exported.isNull());
    EXPECT_EQ(exported.pixelColor(exported.width() / 2, exported.height() / 2), QColor(Qt::red));
}

// A transport-stream movie shows its first frame, still, and a click on it plays it (the picture moves on);
// another click pauses it, and closing the menu ends its player.
TEST_F(FilePreviewMenuTest, AMovieShowsItsFirstFrameAndPlaysWhenClicked) {
    MoviePlayer::setProgram(KESTROVA_MOVIE_PROGRAM);
    TestMovie movie;
    movie.size = QSize(160, 90);
    movie.frameCount = 50;
    // Frames 0 to 4 are red and all later ones are blue. A red picture is therefore the first
    // frame, and blue shows playback moved on.
    movie.colorAt = [](int frame, int, int) { return frame < 5 ? QColor(Qt::red) : QColor(Qt::blue); };
    ASSERT_TRUE(writeTestMovie(path(QStringLiteral("clip.ts")), movie));
    auto menu = fileSubmenu(url(QStringLiteral("clip.ts")), controller);
    PreviewScreen *screen = openPreview(menu);
    ASSERT_NE(screen, nullptr);
    QuickLookPreview *box = screen->box();
    ASSERT_TRUE(box->isMovie());
    // Sized by the movie's proportions.
    EXPECT_EQ(screen->boxSize(), QSize(400, 225));
    const auto painted = [box] { return paintedCentre(box); };
    // The thresholds allow for colour shifts from video encoding.
    const auto isRed = [&] {
        const QColor colour = painted();
        return colour.red() > 180 && colour.green() < 80 && colour.blue() < 80;
    };
    const auto isBlue = [&] {
        const QColor colour = painted();
        return colour.blue() > 180 && colour.red() < 80 && colour.green() < 80;
    };
    // Before any click, the first frame is shown and nothing plays.
    ASSERT_TRUE(processEventsUntil(isRed, std::chrono::seconds(10))) << painted().name().toStdString();
    EXPECT_FALSE(box->isPlaying());

    QTest::mouseClick(screen, Qt::LeftButton, Qt::NoModifier, screen->rect().center());
    EXPECT_TRUE(box->isPlaying());
    ASSERT_TRUE(processEventsUntil(isBlue, std::chrono::seconds(10))) << painted().name().toStdString();
    QTest::mouseClick(screen, Qt::LeftButton, Qt::NoModifier, screen->rect().center());
    // Pausing stops playback but keeps the player process running.
    EXPECT_FALSE(box->isPlaying());
    EXPECT_TRUE(box->isMovieRunning());

    // The QPointer turns null if the preview is destroyed, so either its destruction or a stopped
    // player passes.
    const QPointer<QuickLookPreview> closed(box);
    presenter.close();
    EXPECT_TRUE(processEventsUntil([closed] { return !closed || !closed->isMovieRunning(); }))
        << "the player outlives its menu";
}

// A picture's submenu opened from a row low on the screen: it fits there with the small row it has before
// the preview is read, and must still fit once the preview has made it taller. With more rows than the
// screen has room for beside a full preview (a small screen), the preview gives way to the rows.
TEST_F(FilePreviewMenuTest, AFileSubmenuStaysOnScreenWhenItsPreviewArrives) {
    // The submenu gets 16 extra rows below its own, so a full 400-high preview and all rows cannot
    // fit beside each other on the screen.
    writePicture(path(QStringLiteral("portrait.png")), QSize(400, 800));
    auto root = std::make_shared<platform::Menu>();
    auto row = std::make_shared<platform::MenuItem>(QStringLiteral("portrait.png"));
    auto submenuModel = fileSubmenu(url(QStringLiteral("portrait.png")), controller);
    for (int extra = 0; extra < 16; ++extra)
        submenuModel->addItem(std::make_shared<platform::MenuItem>(QStringLiteral("Row %1").arg(extra)));
    row->setSubmenu(submenuModel);
    root->addItem(row);
    presenter.setModifierSource([] { return Qt::KeyboardModifiers(); });
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // The root menu opens 260 pixels above the bottom of the available area, so the submenu opens
    // low on the screen.
    QMenu *shown = presenter.popup(root, QPoint(area.left() + 20, area.bottom() - 260));
    ASSERT_TRUE(processEventsUntil([shown] { return shown->isVisible(); }));
    QAction *holder = shown->actions().front();
    shown->setActiveAction(holder);
    // Right arrow on the active row opens its submenu, as a user would.
    QTest::keyClick(shown, Qt::Key_Right);
    ASSERT_TRUE(processEventsUntil([holder] { return holder->menu() && holder->menu()->isVisible(); }));
    QMenu *submenu = holder->menu();
    FilePreviewRow *preview = previewRow(submenu);
    ASSERT_NE(preview, nullptr);
    const int before = submenu->height();
    ASSERT_TRUE(
        processEventsUntil([preview] { return qobject_cast<PreviewScreen *>(preview->currentView()); }));
    // Once the preview arrives, the submenu must grow by more than 80 pixels.
    ASSERT_TRUE(processEventsUntil([&] { return submenu->height() > before + 80; }))
        << "the preview makes the submenu taller: " << before << " → " << submenu->height();
    const QSize box = qobject_cast<PreviewScreen *>(preview->currentView())->boxSize();
    // The preview shrinks so the rows fit, but it stays at least 80 high.
    EXPECT_LT(box.height(), 400) << "a full preview leaves no room for the rows here";
    EXPECT_GE(box.height(), 80);
    EXPECT_TRUE(processEventsUntil([&] { return area.contains(submenu->geometry()); }))
        << "submenu at " << submenu->geometry().top() << "-" << submenu->geometry().bottom() << ", screen to "
        << area.bottom();
    // Its last rows can be reached.
    const QRect lastRow = submenu->actionGeometry(submenu->actions().back());
    // The bottom-right corner of the last row must lie inside the available area.
    EXPECT_TRUE(area.contains(submenu->mapToGlobal(lastRow.bottomRight())));
    presenter.close();
}

// A file whose preview takes little room (a document that does not open) has a narrow submenu: its kind
// and size, read after it opened, widen it rather than being cut.
TEST_F(FilePreviewMenuTest, TheKindAndSizeRowWidensANarrowSubmenuToShowWhole) {
    // The file's content is 17 bytes, so its size row is expected to contain "17".
    writeFile(path(QStringLiteral("a.pdf")), "not a document...");
    QMenu *shown = open(fileSubmenu(url(QStringLiteral("a.pdf")), controller));
    // Found the same way as the preview row. The last matching row is kept.
    FileInfo1 *info = nullptr;
    for (QAction *action : shown->actions()) {
        auto *widgetAction = qobject_cast<QWidgetAction *>(action);
        auto *view = widgetAction ? qobject_cast<HostingView *>(widgetAction->defaultWidget()) : nullptr;
        if (auto *row = view ? qobject_cast<FileInfo1 *>(view->content()) : nullptr)
            info = row;
    }
    ASSERT_NE(info, nullptr);
    ASSERT_TRUE(processEventsUntil([info] { return info->text().contains(QStringLiteral("17")); }))
        << qPrintable(info->text());
    // After the size text arrives, the row must be at least as wide as its size hint, so the text
    // is not cut.
    EXPECT_TRUE(processEventsUntil([info] { return info->width() >= info->sizeHint().width(); }))
        << qPrintable(info->text()) << " in " << info->width() << " of " << info->sizeHint().width();
    EXPECT_TRUE(shown->screen()->availableGeometry().contains(shown->geometry()));
    presenter.close();
}

} // namespace
} // namespace kestrova::testing
