// Folder status items as the hosts that load icons by name (IconName from IconThemePath) see them, and the
// middle click of such a host, which draws every menu itself and gives no point.
#include "StatusNotifierFolderFixture_p.h"

#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

using namespace kestrova;
using kestrova::testing::processEventsUntil;

using StatusNotifierFolderIconTest = kestrova::testing::StatusNotifierFolderFixture;

TEST_F(StatusNotifierFolderIconTest, AFoldersIconIsSymbolicUntilItHasAColourAndAMiddleClickOpensTheFolder) {
    Folder folder = makeFolder(QStringLiteral("Docs"));
    Defaults::set(Defaults::Keys::folders(), std::vector<Folder>{folder});
    MenuBarItems items;
    const QString service = serviceOf(items, folder);
    const auto iconName = [&] {
        return m_host.properties(service).value(QStringLiteral("IconName")).toString();
    };
    const QString themePath = m_host.properties(service).value(QStringLiteral("IconThemePath")).toString();

    // The host paints the folder's symbol in its own bar's foreground.
    const QString symbolic = iconName();
    EXPECT_TRUE(symbolic.endsWith(QStringLiteral("-symbolic"))) << qPrintable(symbolic);
    const QString symbolicFile = themePath + QStringLiteral("/hicolor/scalable/apps/") + symbolic + ".svg";
    EXPECT_TRUE(QFile::exists(symbolicFile)) << qPrintable(symbolicFile);

    // A colour chosen for the folder is shown in that colour, whatever the bar.
    folder.lightColor = platform::Color(0.8, 0.1, 0.1);
    Defaults::set(Defaults::Keys::folders(), std::vector<Folder>{folder});
    ASSERT_TRUE(processEventsUntil([&] { return iconName() != symbolic; }));
    const QString coloured = iconName();
    EXPECT_FALSE(coloured.endsWith(QStringLiteral("-symbolic"))) << qPrintable(coloured);
    const QImage drawn(themePath + QStringLiteral("/hicolor/22x22/apps/") + coloured + ".png");
    ASSERT_FALSE(drawn.isNull());
    bool isRed = false;
    for (int y = 0; y < drawn.height() && !isRed; ++y)
        for (int x = 0; x < drawn.width() && !isRed; ++x)
            isRed = qAlpha(drawn.pixel(x, y)) == 255 && qRed(drawn.pixel(x, y)) > 180 &&
                    qGreen(drawn.pixel(x, y)) < 60;
    EXPECT_TRUE(isRed);
    EXPECT_FALSE(QFile::exists(symbolicFile));

    // The middle click with a time stamp only opens the folder, as the secondary click does.
    ASSERT_TRUE(m_host.call(service, QStringLiteral("/StatusNotifierItem"),
                            QStringLiteral("org.kde.StatusNotifierItem"),
                            QStringLiteral("XAyatanaSecondaryActivate"), {QVariant::fromValue(uint(1234))}));
    ASSERT_TRUE(processEventsUntil([&] { return m_workspace.workspace().requests.size() == 1; }));
    EXPECT_EQ(m_workspace.workspace().requests.back().first, QStringLiteral("open"));
    EXPECT_EQ(
        m_workspace.workspace().requests.back().second.adjusted(QUrl::StripTrailingSlash),
        QUrl::fromLocalFile(m_root.filePath(QStringLiteral("Docs"))).adjusted(QUrl::StripTrailingSlash));
    EXPECT_FALSE(trayItemOf(items, folder).isMenuOpen());
}
