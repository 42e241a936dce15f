/*
 * Tests the text and menu rows that describe a file: the first row joins kind, size and pixel size
 * with spaced dashes, and the date rows use "Never", "Today"/"Yesterday" or a full date. They also
 * check that FileDetails::load reads a file off the main thread and that FileInfo1 and FileInfo2,
 * made before it finishes, fill in once it has. A menu exported over D-Bus to a private session
 * bus keeps its rows hidden until the file is read, then sends the host a new layout with one row
 * per date. The last test covers DragStartTracker, which starts at most one drag per press.
 */
#include "menubar/FileDetails.h"
#include "menubar/FileInfoText.h"
#include "menubar/views/FileInfoViews.h"

#include "foundation/text/Formatters.h"
#include "menubar/views/FileRows.h"

#include "platform/menus/Menu.h"
#include "platform/desktop/dbusmenu/DBusMenuExporter.h"
#include "platform/testing/EventLoop.h"
#include "platform/testing/PrivateSessionBus.h"

#include <QApplication>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <future>
#include <map>

namespace kestrova {
namespace {

using testing::processEventsUntil;

// Lets the tests build relative dates such as today or yesterday from the local clock.
platform::Date dateAt(const QDateTime &dateTime) {
    return platform::Date::fromDateTime(dateTime);
}

TEST(FileInfoViewsTest, FirstRowJoinsKindSizeAndDimensions) {
    const QLocale locale(QLocale::English, QLocale::UnitedStates);
    ByteCountFormatOptions options;
    options.locale = locale;

    FileFacts folder;
    folder.kindDescription = QStringLiteral("Folder");
    // A folder has no size, so the size part is the formatter's text for zero bytes, not a missing
    // part.
    EXPECT_EQ(fileInfo1Text(folder, locale), QStringLiteral("Folder  —  ") + formattedByteCount(0, options));

    FileFacts text;
    text.kindDescription = QStringLiteral("Plain text document");
    text.fileSize = 1500;
    // With the English locale, 1500 bytes shows as "2 KB".
    EXPECT_EQ(fileInfo1Text(text, locale), QStringLiteral("Plain text document  —  2 KB"));

    FileFacts picture = text;
    picture.kindDescription = QStringLiteral("PNG image");
    picture.dimensions = QSize(640, 480);
    EXPECT_EQ(fileInfo1Text(picture, locale), QStringLiteral("PNG image  —  2 KB  —  640×480"));
}

// The rows come in a fixed order: Opened, an unknown date, Modified, then Created.
TEST(FileInfoViewsTest, DateRowsSayNeverForAnUnchangedFileAndNameRecentDays) {
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QDateTime now = QDateTime::currentDateTime();
    FileFacts facts;
    // Creation and modification are 0.2 s apart, inside one second, so the file counts as never
    // changed and row 2 reads "Never".
    facts.creationDate = platform::Date(700000000.2);
    facts.modificationDate = platform::Date(700000000.4);
    facts.accessDate = dateAt(now);
    auto rows = fileInfo2Rows(facts, english);
    ASSERT_EQ(rows.size(), 4U);
    EXPECT_EQ(rows[0].label, QStringLiteral("Opened"));
    EXPECT_EQ(rows[2], (FileInfo2Row{QStringLiteral("Modified"), QStringLiteral("Never")}));
    EXPECT_TRUE(rows[0].value.startsWith(QStringLiteral("Today"))) << rows[0].value.toStdString();
    // Unknown dates are said to be unknown, not "now".
    EXPECT_EQ(rows[1].value, QStringLiteral("—"));

    // A whole second later counts as a change, so the modification date is shown.
    facts.modificationDate = facts.creationDate->addingTimeInterval(1);
    rows = fileInfo2Rows(facts, english);
    EXPECT_EQ(rows[2].value, formattedFileDate(*facts.modificationDate, english));
    EXPECT_NE(rows[2].value, QStringLiteral("Never"));

    // Written as it was made: the same second, yet changed from the empty file made.
    facts.modificationDate = facts.creationDate;
    // A non-empty file whose modification time equals its creation time was written when made, so
    // the date shows, not "Never".
    facts.fileSize = 12;
    EXPECT_EQ(fileInfo2Rows(facts, english)[2].value, formattedFileDate(*facts.creationDate, english));

    // With no dates at all the Modified row still says "Never".
    facts = {};
    EXPECT_EQ(fileInfo2Rows(facts, english)[2].value, QStringLiteral("Never"));

    const platform::Date yesterday = dateAt(now.addDays(-1));
    EXPECT_TRUE(formattedFileDate(yesterday, english).startsWith(QStringLiteral("Yesterday")));
    // Capitalised to begin a sentence, in the locale's words.
    EXPECT_TRUE(formattedFileDate(yesterday, QLocale(QLocale::German, QLocale::Germany))
                    .startsWith(QStringLiteral("Gestern")));
    // A date long past is written out in full in the locale's words.
    const platform::Date longAgo = dateAt(QDateTime(QDate(2001, 3, 4), QTime(10, 30)));
    EXPECT_TRUE(formattedFileDate(longAgo, english).contains(QStringLiteral("March 4, 2001")))
        << formattedFileDate(longAgo, english).toStdString();
}

TEST(FileInfoViewsTest, RowsFillInWhenTheFileHasBeenRead) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("photo.png"));
    // 64 × 32 pixels, so the first row's size part can be checked as "64×32".
    QImage photo(64, 32, QImage::Format_RGB32);
    photo.fill(Qt::green);
    ASSERT_TRUE(photo.save(path));

    // The views are made before the reading finishes, so they must pick up the facts once they
    // arrive; processEventsUntil lets the results reach the main thread.
    const auto details = FileDetails::load(QUrl::fromLocalFile(path));
    FileInfo1 info1(details);
    FileInfo2 info2(details);
    ASSERT_TRUE(processEventsUntil([&] { return details->isFinished(); }));
    EXPECT_FALSE(details->didTimeOut());
    EXPECT_TRUE(info1.text().startsWith(QStringLiteral("PNG image  —  "))) << info1.text().toStdString();
    EXPECT_TRUE(info1.text().endsWith(QStringLiteral("  —  64×32"))) << info1.text().toStdString();
    EXPECT_EQ(info2.valueText(QStringLiteral("Modified")), fileInfo2Rows(*details->facts())[2].value);
    EXPECT_FALSE(info2.valueText(QStringLiteral("Opened")).isEmpty());

    // A folder has a kind but no size.
    const FileFacts facts = readFileFacts(QUrl::fromLocalFile(folder.path()));
    EXPECT_EQ(facts.kindDescription, QStringLiteral("Folder"));
    EXPECT_FALSE(facts.fileSize);
}

// What a host that draws the menu itself hears of the exported rows.
class ExportedRowsRecorder : public QObject {
    Q_OBJECT

public:
    // Keyed by row id: a later signal for the same row replaces what an earlier one said.
    std::map<int, QVariantMap> updated;
    int layoutUpdates = 0;

public Q_SLOTS:
    void layoutUpdated() { ++layoutUpdates; }
    // Argument 0 of ItemsPropertiesUpdated is the list of changed rows, each with its id and
    // properties.
    void itemsPropertiesUpdated(const QDBusMessage &message) {
        for (const auto &row :
             qdbus_cast<platform::desktop::DBusMenuItemPropertiesList>(message.arguments().value(0)))
            updated[row.id] = row.properties;
    }
};

// Holds the reading of a file on its worker thread until the test lets it go, so that the host surely
// reads the rows before the details arrive.
class ReadingGate {
public:
    // The future is shared so every copy of the reader's lambda can wait on the same promise.
    ReadingGate()
        : m_opened(m_open.get_future().share()) {}
    // Opening on destruction means a test that stops early does not leave the worker thread
    // blocked for good.
    ~ReadingGate() { open(); }
    void open() {
        // The guard is needed because a std::promise's value can be set only once; a second call
        // would throw.
        if (!m_isOpen)
            m_open.set_value();
        m_isOpen = true;
    }
    FileDetails::Reader reader() const {
        return {.facts =
                    [opened = m_opened](const QUrl &url) {
                        // Blocks the worker thread, not the main thread, so the D-Bus calls still
                        // run while the reading is held.
                        opened.wait();
                        return readFileFacts(url);
                    },
                .preview = readFilePreview};
    }

private:
    std::promise<void> m_open;
    std::shared_future<void> m_opened;
    bool m_isOpen = false;
};

TEST(FileInfoViewsTest, AMenuDrawnByTheHostShowsTheFilesRealDetailsOnceRead) {
    kestrova::testing::PrivateSessionBus bus;
    // Without a dbus-daemon there is no bus to export to, so the test stops here.
    ASSERT_FALSE(bus.address().isEmpty()) << "dbus-daemon did not start";
    // The dbusmenu types must be registered before qdbus_cast can read the replies.
    platform::desktop::registerDBusMenuTypes();
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("photo.png"));
    QImage photo(300, 200, QImage::Format_RGB32);
    photo.fill(Qt::darkCyan);
    ASSERT_TRUE(photo.save(path));

    ReadingGate gate;
    // The one-minute limit is long enough that holding the gate never counts as a time-out.
    const auto details = FileDetails::load(QUrl::fromLocalFile(path), std::chrono::minutes(1), gate.reader());
    auto menu = std::make_shared<platform::Menu>();
    // Three rows in order: the preview, the kind-and-size row, and the date rows.
    setPreviewRowView(*menu->addItem(std::make_shared<platform::MenuItem>()), details, std::nullopt);
    setFileInfo1View(*menu->addItem(std::make_shared<platform::MenuItem>()), details);
    setFileInfo2View(*menu->addItem(std::make_shared<platform::MenuItem>()), details);

    // Two named connections make the exporter and the host separate clients on the bus, as a real
    // tray host would be.
    auto server = QDBusConnection::connectToBus(bus.address(), QStringLiteral("application"));
    auto host = QDBusConnection::connectToBus(bus.address(), QStringLiteral("host"));
    {
        platform::desktop::DBusMenuExporter exporter(server, QStringLiteral("/MenuBar"), menu);
        ASSERT_TRUE(exporter.isRegistered());
        ExportedRowsRecorder recorder;
        ASSERT_TRUE(host.connect(
            server.baseService(), QStringLiteral("/MenuBar"), QStringLiteral("com.canonical.dbusmenu"),
            QStringLiteral("ItemsPropertiesUpdated"), &recorder, SLOT(itemsPropertiesUpdated(QDBusMessage))));
        ASSERT_TRUE(host.connect(server.baseService(), QStringLiteral("/MenuBar"),
                                 QStringLiteral("com.canonical.dbusmenu"), QStringLiteral("LayoutUpdated"),
                                 &recorder, SLOT(layoutUpdated())));
        const auto readLayout = [&] {
            QDBusMessage call = QDBusMessage::createMethodCall(
                server.baseService(), QStringLiteral("/MenuBar"), QStringLiteral("com.canonical.dbusmenu"),
                QStringLiteral("GetLayout"));
            // GetLayout from the root (id 0), at every depth (-1), with every property (empty
            // list); reply argument 1 holds the layout.
            call.setArguments({0, -1, QStringList()});
            QDBusPendingCall pending = host.asyncCall(call);
            EXPECT_TRUE(processEventsUntil([&] { return pending.isFinished(); }));
            return qdbus_cast<platform::desktop::DBusMenuLayoutItem>(pending.reply().arguments().value(1));
        };

        // Before the file was read no row shows a name in place of what it would say.
        const auto before = readLayout();
        // Before the reading only the three placeholder rows exist, and each is hidden.
        ASSERT_EQ(before.children.size(), 3);
        for (const auto &row : before.children)
            EXPECT_FALSE(row.properties.value(QStringLiteral("visible"), true).toBool());

        // Once read, the rows the host shows are told of: the dates come one a row, so as a new layout.
        gate.open();
        // Opening the gate releases the worker, and the test waits for both the reading and the
        // host's LayoutUpdated signal.
        ASSERT_TRUE(processEventsUntil([&] { return details->isFinished() && recorder.layoutUpdates > 0; }));
        ASSERT_TRUE(details->facts());
        const auto after = readLayout();
        // The date view splits into its four rows, so 1 preview + 1 kind-and-size + 4 dates = 6
        // rows; labels 4 and 5 are Modified and Created.
        ASSERT_EQ(after.children.size(), 6);
        QStringList labels;
        for (const auto &row : after.children) {
            EXPECT_TRUE(row.properties.value(QStringLiteral("visible"), true).toBool());
            labels << row.properties.value(QStringLiteral("label")).toString();
        }
        const QString kindAndSize = labels[1];
        EXPECT_TRUE(kindAndSize.contains(formattedByteCount(QFileInfo(path).size())))
            << qPrintable(kindAndSize);
        EXPECT_TRUE(kindAndSize.endsWith(QStringLiteral("  —  300×200"))) << qPrintable(kindAndSize);
        EXPECT_EQ(labels[4], QStringLiteral("Modified: ") + fileInfo2Rows(*details->facts())[2].value);
        EXPECT_EQ(labels[5], QStringLiteral("Created: ") + fileInfo2Rows(*details->facts())[3].value);
        // The thumbnail is the preview row's picture.
        const QImage icon =
            QImage::fromData(after.children[0].properties.value(QStringLiteral("icon-data")).toByteArray());
        EXPECT_FALSE(icon.isNull());
        EXPECT_EQ(icon.pixelColor(icon.width() / 2, icon.height() / 2), QColor(Qt::darkCyan));
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("application"));
    QDBusConnection::disconnectFromBus(QStringLiteral("host"));
}

TEST(FileInfoViewsTest, DragStartsOncePerPressPastTheDragDistance) {
    DragStartTracker tracker;
    const int distance = QApplication::startDragDistance();
    // No press yet, so no movement starts a drag.
    EXPECT_FALSE(tracker.shouldStartDrag(QPoint(50, 50), Qt::LeftButton));
    tracker.press(QPoint(10, 10));
    // One pixel short of the drag distance is not enough, and neither is enough movement without a
    // held button.
    EXPECT_FALSE(tracker.shouldStartDrag(QPoint(10 + distance - 1, 10), Qt::LeftButton));
    EXPECT_FALSE(tracker.shouldStartDrag(QPoint(10 + distance, 10), Qt::NoButton));
    EXPECT_TRUE(tracker.shouldStartDrag(QPoint(10 + distance, 10), Qt::LeftButton));
    // After one drag has started, further movement in the same press starts none.
    EXPECT_FALSE(tracker.shouldStartDrag(QPoint(20 + distance, 10), Qt::LeftButton));
    tracker.press(QPoint(0, 0));
    // A release ends the press, so later movement starts nothing until the next press.
    tracker.release();
    EXPECT_FALSE(tracker.shouldStartDrag(QPoint(100, 100), Qt::LeftButton));
}

} // namespace
} // namespace kestrova

#include "FileInfoViewsTest.moc"
