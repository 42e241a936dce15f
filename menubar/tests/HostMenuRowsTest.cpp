// What a host whose drawing of a menu cannot scroll is given: the rows that fit its screen, ending with the
// count of those left out, so that every row it is given can be reached and GNOME Shell builds few widgets.
#include "StatusNotifierFolderFixture_p.h"

#include "platform/desktop/tray/StatusNotifierItem.h"

#include <QGuiApplication>
#include <QRegularExpression>
#include <QScreen>

namespace kestrova::testing {
namespace {

using StatusNotifierItem = platform::desktop::StatusNotifierItem;

class HostMenuRowsTest : public StatusNotifierFolderFixture {
protected:
    void TearDown() override {
        qputenv("XDG_CURRENT_DESKTOP", m_desktop);
        StatusNotifierFolderFixture::TearDown();
    }
    // The root's rows as the host reads them, for a folder of 3,000 files in a session called `desktop`.
    QStringList rootRows(const QString &desktop) {
        qputenv("XDG_CURRENT_DESKTOP", desktop.toUtf8());
        QStringList files;
        for (int index = 1; index <= 3000; ++index)
            files << QStringLiteral("file %1.txt").arg(index, 4, 10, QLatin1Char('0'));
        const Folder folder = storeFolder(QStringLiteral("Docs"), files);
        MenuBarItems items;
        const auto *notifier = trayItemOf(items, folder).notifierItem();
        EXPECT_NE(notifier, nullptr);
        // GNOME Shell is given the item's path on its connection, which it then knows the item by.
        const QString name = notifier ? notifier->serviceName() : QString();
        const auto isRegistered = [&] {
            return m_host.registeredItems().contains(name) ||
                   m_host.registeredItems().contains(m_host.ownerOf(name));
        };
        EXPECT_TRUE(processEventsUntil(isRegistered)) << qPrintable(m_host.registeredItems().join(u' '));
        const QString service = m_host.registeredItems().contains(name) ? name : m_host.ownerOf(name);
        callMenu(service, QStringLiteral("AboutToShow"), {0});
        QStringList rows;
        for (const QString &label : labels(layout(service)))
            if (!label.isEmpty())
                rows << label;
        return rows;
    }

    QByteArray m_desktop = qgetenv("XDG_CURRENT_DESKTOP");
};

TEST_F(HostMenuRowsTest, GnomeShellIsGivenTheRowsThatFitItsScreenEndingWithTheCountOfTheRest) {
    const QStringList rows = rootRows(QStringLiteral("ubuntu:GNOME"));
    const int height = QGuiApplication::primaryScreen()->availableGeometry().height();
    const qsizetype fit =
        (height - StatusNotifierItem::kHostMenuFrame) / StatusNotifierItem::kGnomeShellRowHeight;
    ASSERT_FALSE(rows.isEmpty());
    EXPECT_LE(rows.size(), std::max(fit, StatusNotifierItem::kFewestHostRows) + 1)
        << qPrintable(rows.join(u'|'));
    EXPECT_TRUE(rows.mid(0, 2).contains(QStringLiteral("Docs")))
        << "the folder's own row, with its submenu, is in view";
    const qsizetype fileRows = rows.filter(QRegularExpression(QStringLiteral("^file \\d+\\.txt$"))).size();
    EXPECT_GT(fileRows, 0);
    EXPECT_EQ(rows.back(), QStringLiteral("%1 Excluded Items").arg(3000 - fileRows))
        << qPrintable(rows.join(u'|'));
}

TEST_F(HostMenuRowsTest, AHostThatScrollsIsGivenTheMostRowsAnyHostIs) {
    const QStringList rows = rootRows(QStringLiteral("XFCE"));
    EXPECT_EQ(rows.size(), StatusNotifierItem::kMostHostRows + 1);
    const qsizetype fileRows = rows.filter(QRegularExpression(QStringLiteral("^file \\d+\\.txt$"))).size();
    EXPECT_EQ(rows.back(), QStringLiteral("%1 Excluded Items").arg(3000 - fileRows))
        << qPrintable(rows.mid(rows.size() - 3).join(u'|'));
}

} // namespace
} // namespace kestrova::testing
