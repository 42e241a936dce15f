/*
 * Tests the process-wide Tilbar dock indicator: badge texts, which progress steps cause a redraw,
 * the pixels of the bar and ring overlays, following a Progress object, and the launcher-entry
 * signals a dock receives on a private session bus. Tilbar keeps all its state in one static
 * object that every test shares. The fixture therefore paints a known solid icon before each test
 * and resets the followed progress, the style and the icon afterwards. Tests rely on that reset: a
 * last drawn progress of 0 makes the next setProgress redraw whatever its value.
 */
#include "ui-kit/utilities/Tilbar.h"

#include "platform/testing/EventLoop.h"
#include "platform/testing/PrivateSessionBus.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QGuiApplication>
#include <QIcon>
#include <QPixmap>

#include <gtest/gtest.h>

#include <limits>

namespace kestrova {
namespace {

using testing::processEventsUntil;

// Collects the launcher-entry updates a dock would hear.
class LauncherEntryListener : public QObject {
    Q_OBJECT
public:
    // One entry per Update signal received, in arrival order; tests read the newest with back().
    std::vector<QVariantMap> updates;
    QString lastUri;

public Q_SLOTS:
    // Matched by the SLOT signature given to QDBusConnection::connect, so its parameter types must
    // stay QString and QVariantMap.
    void update(const QString &uri, const QVariantMap &properties) {
        lastUri = uri;
        updates.push_back(properties);
    }
};

class TilbarTest : public ::testing::Test {
protected:
    void SetUp() override {
        // 128 by 128 is the size applicationIcon asks of the window icon, so the test's pixel
        // coordinates map one to one.
        QPixmap icon(128, 128);
        icon.fill(QColor(40, 90, 200));
        QGuiApplication::setWindowIcon(QIcon(icon));
    }
    void TearDown() override {
        // Runs first, while the test icon is still set; unfollowing also redraws and sends one
        // more launcher entry.
        Tilbar::setProgressInstance(nullptr);
        Tilbar::setStyle(Tilbar::Bar{});
        QGuiApplication::setWindowIcon(QIcon());
    }
};

TEST_F(TilbarTest, BadgeTextsFitFourCharacters) {
    // Thousands are truncated, not rounded: 3500 and 9999 both give one digit and "k". The most
    // negative qint64 still gets a magnitude and ends as "-9k+", so no text exceeds four
    // characters.
    const std::vector<std::pair<qint64, QString>> cases{
        {0, QStringLiteral("0")},         {-5, QStringLiteral("-5")},
        {999, QStringLiteral("999")},     {1000, QStringLiteral("1k")},
        {3500, QStringLiteral("3k")},     {9999, QStringLiteral("9k")},
        {-1200, QStringLiteral("-1k")},   {10000, QStringLiteral("9k+")},
        {-20000, QStringLiteral("-9k+")}, {std::numeric_limits<qint64>::min(), QStringLiteral("-9k+")}};
    for (const auto &[value, text] : cases)
        EXPECT_EQ(Tilbar::badgeText(value), text) << value;
}

TEST_F(TilbarTest, SmallStepsWaitButFinishingAlwaysShowsThePlainIcon) {
    Tilbar::setProgress(0.5);
    // The reset left the last drawn progress at 0, so setting 0.5 redrew once; the counts below
    // are relative to this.
    const int drawn = Tilbar::redrawCount();
    const QImage half = Tilbar::dockImage();
    ASSERT_FALSE(half.isNull());
    // The bar: white up to the middle, dark after it, 25 pixels above the bottom.
    EXPECT_EQ(half.pixelColor(32, 128 - 25).lightness(), 255);
    // Row 103 is the middle of the track, which spans rows 98 to 108; the white fill runs from x 1
    // to 64, so x 32 is white and x 96 is in the dark rest.
    EXPECT_LT(half.pixelColor(96, 128 - 25).lightness(), 60);
    // Above the bar the icon is untouched.
    EXPECT_EQ(half.pixelColor(64, 20), QColor(40, 90, 200));

    // 0.005 from the last drawn 0.5 is not more than 0.01, and the value stays in the overlay
    // range, so nothing is redrawn.
    Tilbar::setProgress(0.505);
    EXPECT_EQ(Tilbar::redrawCount(), drawn);
    Tilbar::setProgress(0.52);
    EXPECT_EQ(Tilbar::redrawCount(), drawn + 1);
    Tilbar::setProgress(0.995);
    // 0.005 short of done is a small step, yet done is drawn: the plain icon.
    Tilbar::setProgress(1);
    // Three redraws since 0.5: at 0.52, at 0.995 (0.475 away) and at 1, which leaves the overlay
    // range.
    EXPECT_EQ(Tilbar::redrawCount(), drawn + 3);
    EXPECT_EQ(Tilbar::dockImage().pixelColor(32, 128 - 25), QColor(40, 90, 200));

    // The style changes nothing until the next redraw, which draws the ring instead of the bar.
    Tilbar::setStyle(Tilbar::Circle{40, Qt::red});
    EXPECT_EQ(Tilbar::redrawCount(), drawn + 3);
    Tilbar::setProgress(0.25);
    const QImage ring = Tilbar::dockImage();
    // A quarter turn clockwise from twelve o'clock: the top and the right of the ring, not its left.
    EXPECT_EQ(ring.pixelColor(64 + 28, 64 - 28).red(), 255);
    EXPECT_EQ(ring.pixelColor(64 - 28, 64 + 28), QColor(40, 90, 200));
    // The ring style draws no bar, so the bar's old spot keeps the icon colour.
    EXPECT_EQ(ring.pixelColor(32, 128 - 25), QColor(40, 90, 200));
}

TEST_F(TilbarTest, AFollowedProgressMovesTheIndicatorUntilCancelledOrFinished) {
    Progress work(10);
    Tilbar::setProgressInstance(&work);
    work.setCompletedUnitCount(4);
    // Tilbar applies a followed change from a zero-delay timer, so the test spins the event loop
    // until it lands.
    ASSERT_TRUE(processEventsUntil([] { return Tilbar::progress() == 0.4; }));
    work.cancel();
    // Its deferred update finds the Progress cancelled and is dropped.
    work.setCompletedUnitCount(6);
    int turns = 0;
    // The predicate counts its own calls, so the loop turns a few times and any queued update gets
    // its chance before the check.
    processEventsUntil([&] { return ++turns > 5; });
    EXPECT_EQ(Tilbar::progress(), 0.4);

    Progress next(2);
    Tilbar::setProgressInstance(&next);
    next.setCompletedUnitCount(2);
    ASSERT_TRUE(processEventsUntil([] { return Tilbar::progress() == 1; }));
    // Unfollowing resets the progress to 0 at once, without the event loop.
    Tilbar::setProgressInstance(nullptr);
    EXPECT_EQ(Tilbar::progress(), 0);
}

TEST_F(TilbarTest, DocksHearProgressAndCountOnTheSessionBus) {
    kestrova::testing::PrivateSessionBus bus;
    ASSERT_FALSE(bus.address().isEmpty()) << "dbus-daemon did not start";
    // Two separate connections, so the signal travels through the daemon from the application's
    // side to the dock's side.
    auto application = QDBusConnection::connectToBus(bus.address(), QStringLiteral("tilbar-application"));
    auto dock = QDBusConnection::connectToBus(bus.address(), QStringLiteral("tilbar-dock"));
    LauncherEntryListener listener;
    // An empty service and path match Update signals from any sender and object.
    ASSERT_TRUE(dock.connect(QString(), QString(), QStringLiteral("com.canonical.Unity.LauncherEntry"),
                             QStringLiteral("Update"), &listener, SLOT(update(QString, QVariantMap))));
    // Tilbar sends on this connection instead of the session bus until the end of the test
    // restores it.
    Tilbar::setLauncherEntryConnection(application);
    // A badge style adds count and count-visible to each update; this value callback always gives
    // 12.
    Tilbar::setStyle(Tilbar::Badge{Qt::green, [] { return qint64(12); }});
    Tilbar::setProgress(0.3);
    ASSERT_TRUE(processEventsUntil([&] { return !listener.updates.empty(); }));
    EXPECT_EQ(listener.lastUri, QStringLiteral("application://org.kestrova.Kestrova.desktop"));
    const QVariantMap &first = listener.updates.back();
    EXPECT_DOUBLE_EQ(first.value(QStringLiteral("progress")).toDouble(), 0.3);
    EXPECT_TRUE(first.value(QStringLiteral("progress-visible")).toBool());
    EXPECT_EQ(first.value(QStringLiteral("count")).toLongLong(), 12);
    EXPECT_TRUE(first.value(QStringLiteral("count-visible")).toBool());

    // A crossing out of the overlay range, so the update hides the dock's bar.
    Tilbar::setProgress(1);
    ASSERT_TRUE(processEventsUntil([&] { return listener.updates.size() >= 2; }));
    EXPECT_FALSE(listener.updates.back().value(QStringLiteral("progress-visible")).toBool());

    // Following work, then none: the dock's bar goes rather than standing empty; new work brings it back.
    Progress work(4);
    Tilbar::setProgressInstance(&work);
    work.setCompletedUnitCount(1);
    ASSERT_TRUE(processEventsUntil(
        [&] { return listener.updates.back().value(QStringLiteral("progress-visible")).toBool(); }));
    Tilbar::setProgressInstance(nullptr);
    ASSERT_TRUE(processEventsUntil(
        [&] { return !listener.updates.back().value(QStringLiteral("progress-visible")).toBool(); }));
    // count-visible follows the same shown flag as progress-visible, so the count goes with the
    // bar.
    EXPECT_FALSE(listener.updates.back().value(QStringLiteral("count-visible")).toBool());
    // Unfollowing set the last drawn progress to 0, so even 0 redraws, and 0 lies in the overlay
    // range, so the bar shows again.
    Tilbar::setProgress(0);
    ASSERT_TRUE(processEventsUntil(
        [&] { return listener.updates.back().value(QStringLiteral("progress-visible")).toBool(); }));
    // Tilbar's state outlives the test and its private bus; this points it back at the session
    // bus.
    Tilbar::setLauncherEntryConnection(QDBusConnection::sessionBus());
}

} // namespace
} // namespace kestrova

#include "TilbarTest.moc"
