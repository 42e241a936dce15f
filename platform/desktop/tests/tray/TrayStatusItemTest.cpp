#include "platform/desktop/tray/BarAppearance.h"
#include "platform/desktop/tray/TrayStatusItem.h"
#include "platform/desktop/tray/XEmbedTrayIcon.h"

#include "platform/testing/ImageInk.h"

#include <gtest/gtest.h>

using kestrova::platform::StatusItemImage;
using kestrova::platform::desktop::appearanceOfBar;
using kestrova::platform::desktop::TrayStatusItem;
using kestrova::platform::desktop::XEmbedTrayIcon;
using kestrova::testing::inkBounds;

TEST(TrayStatusItemTest, TheTrayIconDrawsTheRenderingThatFitsItsSlotAndIsNamedByTheTitle) {
    TrayStatusItem item;
    const XEmbedTrayIcon *trayIcon = item.trayIcon();
    ASSERT_NE(trayIcon, nullptr);

    StatusItemImage image;
    image.title = QStringLiteral("Work Notes");
    item.setImage(image);
    item.setTitle(QStringLiteral("Work Notes"));
    EXPECT_EQ(trayIcon->toolTip(), QStringLiteral("Work Notes"));
    // A title alone is a picture like any other: the icon takes its place in the tray.
    EXPECT_TRUE(trayIcon->isVisible());
    // Each slot gets the largest rendering that fits it whole, drawn for that size and never scaled; a
    // slot smaller than every rendering gets the smallest.
    const std::vector<std::pair<QSize, int>> slots{
        {{16, 16}, 16}, {{22, 22}, 22}, {{23, 30}, 22},   {{24, 24}, 24}, {{31, 31}, 24}, {{32, 40}, 32},
        {{48, 48}, 48}, {{96, 32}, 32}, {{128, 128}, 48}, {{10, 10}, 16}, {{0, 0}, 16}};
    for (const auto &[slot, size] : slots) {
        EXPECT_EQ(XEmbedTrayIcon::renderingSizeFor(slot), size) << slot.width() << "x" << slot.height();
        const QImage drawn = trayIcon->rendering(slot);
        EXPECT_EQ(drawn, image.render(size)) << slot.width() << "x" << slot.height();
        EXPECT_FALSE(inkBounds(drawn).isEmpty()) << size;
    }

    // Nothing to draw: no empty slot in the tray.
    item.setImage({});
    EXPECT_FALSE(trayIcon->isVisible());
    EXPECT_TRUE(trayIcon->rendering(QSize(22, 22)).isNull());
    item.setImage(image);
    item.setVisible(false);
    EXPECT_FALSE(trayIcon->isVisible());
    // Not shown, not placed: a menu never opens against a tray slot that is not there.
    EXPECT_TRUE(item.geometry().isEmpty());
}

TEST(TrayStatusItemTest, TheBarIsReadFromTheMarginAroundTheIconWhateverStandsBesideIt) {
    using Appearance = kestrova::platform::SymbolImage::Appearance;
    const QRect icon(2, 2, 24, 24);
    const auto barOf = [&](QColor bar, QColor ink, int neighbourColumns) {
        QImage around(28, 28, QImage::Format_RGB32);
        around.fill(bar);
        // Our own icon, and the edge of a neighbour's drawn right up to the margin on the left.
        for (int y = 0; y < around.height(); ++y) {
            for (int x = 0; x < around.width(); ++x) {
                if (icon.contains(x, y) || x < neighbourColumns)
                    around.setPixelColor(x, y, ink);
            }
        }
        return appearanceOfBar(around, icon);
    };
    // A panel grey that black ink barely shows on is dark; a light grey is light, also with a black
    // neighbour touching the margin, and a dark bar stays dark beside a white neighbour.
    EXPECT_EQ(barOf(QColor(0x55, 0x55, 0x55), Qt::black, 0), Appearance::dark);
    EXPECT_EQ(barOf(QColor(0x1e, 0x1e, 0x1e), Qt::white, 2), Appearance::dark);
    EXPECT_EQ(barOf(QColor(0xd6, 0xd6, 0xd6), Qt::black, 2), Appearance::light);
    EXPECT_EQ(barOf(QColor(0x80, 0x80, 0x80), Qt::black, 0), Appearance::light);
    // No margin on the screen: the icon alone tells nothing of the bar.
    EXPECT_EQ(appearanceOfBar(QImage(24, 24, QImage::Format_RGB32), QRect(0, 0, 24, 24)), std::nullopt);
}

TEST(TrayStatusItemTest, ThePanelsAreReadWhereTheWorkAreaLeavesOutTheWidestStripOfTheScreen) {
    using kestrova::platform::desktop::widestPanelStrip;
    const QRect screen(1920, 0, 1920, 1080);
    // A top bar and a bottom panel: the bigger one is read.
    EXPECT_EQ(widestPanelStrip(screen, QRect(1920, 27, 1920, 1013)), QRect(1920, 1040, 1920, 40));
    EXPECT_EQ(widestPanelStrip(screen, QRect(1920, 32, 1920, 1048)), QRect(1920, 0, 1920, 32));
    // A dock along the left edge.
    EXPECT_EQ(widestPanelStrip(screen, QRect(1968, 0, 1872, 1080)), QRect(1920, 0, 48, 1080));
    // No panel keeps room, or a work area that is not on this screen: nothing to read.
    EXPECT_TRUE(widestPanelStrip(screen, screen).isEmpty());
    EXPECT_TRUE(widestPanelStrip(screen, QRect(0, 0, 1920, 1080)).isEmpty());
}
