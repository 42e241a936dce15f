/*
 * Checks share menus against fake sharing services and scripted alert and panel presenters, which
 * the scoped helpers install for the length of one test. SystemShareMenu is built from a fixed
 * list of URLs, while ShareMenu asks its static hooks for items or item types each time
 * menuNeedsUpdate runs; the ShareMenuHooks fixture clears those hooks after every test. Rows are
 * run directly with performAction, and the outcome is read from the recording services, the
 * presenters' shown alerts and the files saved into a temporary folder. The last test opens the
 * menu from a ShareButton and finds it as the application's active popup.
 */
#include "ui-kit/menus/ShareMenu.h"
#include "ui-kit/views/ShareButton.h"

#include "platform/desktop/menus/MenuPresenter.h"

#include "platform/testing/EventLoop.h"
#include "platform/testing/FakeSharingServices.h"
#include "platform/testing/ScriptedPresenters.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace kestrova {
namespace {

TEST(ShareMenuTest, ListsTheOfferedServicesOrSaysThereIsNothing) {
    testing::ScopedFakeSharingServices fake;
    const std::vector<QUrl> items{QUrl::fromLocalFile(QStringLiteral("/tmp/a.txt"))};

    // No items, no rows at all (and nobody is asked).
    EXPECT_TRUE(SystemShareMenu::create({})->isEmpty());
    EXPECT_TRUE(fake.services().asked.empty());

    platform::Menu menu;
    // The fake offers no services yet, so the "Share" submenu holds only a separator and a
    // disabled "Nothing to Share" row. The Share row itself has no action.
    auto item = addShareItem(menu, items);
    EXPECT_EQ(item->title(), QStringLiteral("Share"));
    EXPECT_TRUE(item->isEnabled());
    EXPECT_FALSE(item->hasAction());
    // In dump output a submenu row ends with " >" and its rows are indented two spaces.
    EXPECT_EQ(menu.dump(), QStringLiteral("\"Share\" >\n  -----\n  \"Nothing to Share\" [disabled]\n"));
    ASSERT_EQ(fake.services().asked.size(), 1U);
    // The services are asked exactly once, with the items as passed.
    EXPECT_EQ(fake.services().asked[0], items);

    // Only a menu created after this point shows these services.
    fake.services().services = {std::make_shared<testing::RecordingSharingService>(QStringLiteral("Email")),
                                std::make_shared<testing::RecordingSharingService>(QStringLiteral("Other"))};
    auto share = SystemShareMenu::create(items);
    EXPECT_EQ(share->title(), QStringLiteral("Share"));
    // A separator comes first, then one row per service in the order given.
    EXPECT_EQ(share->dump(), QStringLiteral("-----\n\"Email\"\n\"Other\"\n"));
}

TEST(ShareMenuTest, PerformsOnlyWhileTheMenuLivesAndPresentsFailures) {
    testing::ScopedFakeSharingServices fake;
    testing::ScopedScriptedPresenters presenters;
    auto email = std::make_shared<testing::RecordingSharingService>(QStringLiteral("Email"));
    fake.services().services = {email};
    const std::vector<QUrl> items{QUrl::fromLocalFile(QStringLiteral("/tmp/a.txt")),
                                  QUrl::fromLocalFile(QStringLiteral("/tmp/b c.txt"))};

    auto share = SystemShareMenu::create(items);
    int clicks = 0;
    share->didClick = [&] {
        // Runs before the service.
        EXPECT_EQ(email->performed.size(), std::size_t(clicks));
        ++clicks;
    };
    // back() is the Email row; the front is the separator.
    auto row = share->items().back();
    ASSERT_TRUE(row->performAction());
    EXPECT_EQ(clicks, 1);
    ASSERT_EQ(email->performed.size(), 1U);
    EXPECT_EQ(email->performed[0], items);

    // A failed result shows an alert that appears later in the event loop, so the test waits for
    // it.
    email->result = platform::WorkspaceResult::failed(QStringLiteral("“b c.txt” no longer exists."));
    row->performAction();
    ASSERT_TRUE(testing::processEventsUntil([&] { return !presenters.alerts().shownAlerts().empty(); }));
    // The message names the service, and the informative text carries the failure's own text.
    EXPECT_EQ(presenters.alerts().shownAlerts()[0].messageText,
              QStringLiteral("“Email” could not share the items."));
    EXPECT_TRUE(
        presenters.alerts().shownAlerts()[0].informativeText.contains(QStringLiteral("no longer exists")));

    // A row kept after its menu was released does nothing.
    share.reset();
    row->performAction();
    // The counts stay at two, so neither didClick nor the service ran for the third call.
    EXPECT_EQ(email->performed.size(), 2U);
    EXPECT_EQ(clicks, 2);
}

// The share menu's hooks, set for one test and cleared after it.
class ShareMenuHooks : public ::testing::Test {
protected:
    // The hooks are static, and this test's lambdas capture locals by reference, so all three are
    // reset before those locals are gone.
    void TearDown() override {
        ShareMenu::hooks.items = {};
        ShareMenu::hooks.itemTypes = {};
        ShareMenu::hooks.customServices = {};
    }
    QStringList folderContents() const { return QDir(m_folder.path()).entryList(QDir::Files); }

    QTemporaryDir m_folder;
    // The trailing slash marks the URL as a folder.
    QUrl folderURL() const { return QUrl::fromLocalFile(m_folder.path() + QLatin1Char('/')); }
};

TEST_F(ShareMenuHooks, TheLazyMenuAsksForItemsEachTimeAndSavesImagesUnderFreeNames) {
    testing::ScopedFakeSharingServices fake;
    testing::ScopedScriptedPresenters presenters;
    fake.services().services = {std::make_shared<testing::RecordingSharingService>(QStringLiteral("Email"))};
    auto save = std::make_shared<SaveImageSharingService>(folderURL());
    save->imageTitle = [] { return QStringLiteral("Sales/../Chart"); };
    ShareMenu::hooks.customServices = [save] { return std::vector<std::shared_ptr<KvSharingService>>{save}; };
    int asked = 0;
    QImage pixels(8, 4, QImage::Format_RGB32);
    pixels.fill(Qt::green);
    // asked counts the calls to the items hook, one for each update or perform.
    ShareMenu::hooks.items = [&] {
        ++asked;
        return std::vector<ShareItem>{KvImage(pixels)};
    };

    auto menu = std::make_shared<ShareMenu>();
    // Called directly, as opening the menu would call it.
    menu->menuNeedsUpdate();
    // Only the image service: the desktop's services take files, not pictures.
    EXPECT_EQ(menu->dump(), QStringLiteral("-----\n\"Save Image\"\n"));
    EXPECT_EQ(asked, 1);
    ASSERT_TRUE(menu->shareItems().has_value());
    ASSERT_TRUE(menu->items().back()->performAction());
    EXPECT_FALSE(menu->shareItems().has_value()) << "the items are asked for again next time";
    ASSERT_TRUE(testing::processEventsUntil([&] { return folderContents().size() == 1; }));
    // The title cannot lead out of the folder, and a second save keeps the first file.
    EXPECT_EQ(folderContents(), QStringList{QStringLiteral("Sales-..-Chart.png")});
    ASSERT_TRUE(menu->items().back()->performAction());
    EXPECT_EQ(asked, 2);
    ASSERT_TRUE(testing::processEventsUntil([&] { return folderContents().size() == 2; }));
    // The second save takes the " (1)" suffix instead of overwriting, and the pixel check shows
    // the image content was written.
    EXPECT_EQ(QImage(m_folder.filePath(QStringLiteral("Sales-..-Chart (1).png"))).pixelColor(0, 0),
              QColor(Qt::green));
    EXPECT_TRUE(presenters.alerts().shownAlerts().empty());
    EXPECT_TRUE(presenters.openPanels().shownPanels().empty())
        << "no folder is asked for: there is no leave to give";
    // A folder that cannot take the file: told once, and still nothing asked for.
    auto nowhere = std::make_shared<SaveImageSharingService>(
        QUrl::fromLocalFile(m_folder.filePath(QStringLiteral("gone/"))));
    // Scripts the answer to the alert this failed save will show.
    presenters.alerts().answer(platform::ModalResponse::alertFirstButtonReturn);
    // Called on a service that is in no menu, to test saving alone.
    nowhere->perform(std::vector<ShareItem>{KvImage(pixels)});
    ASSERT_TRUE(testing::processEventsUntil([&] { return !presenters.alerts().shownAlerts().empty(); }));
    EXPECT_EQ(presenters.alerts().shownAlerts().size(), 1U);
    EXPECT_TRUE(presenters.openPanels().shownPanels().empty());

    // Files: the host's service cannot take them and steps aside; the desktop's come after a separator.
    ShareMenu::hooks.items = [] {
        return std::vector<ShareItem>{QUrl::fromLocalFile(QStringLiteral("/tmp/a.txt"))};
    };
    menu->menuNeedsUpdate();
    // The first separator stays although Save Image is gone; the second leads the desktop's
    // services.
    EXPECT_EQ(menu->dump(), QStringLiteral("-----\n-----\n\"Email\"\n"));
    ASSERT_TRUE(menu->items().back()->performAction());
    EXPECT_EQ(fake.services().services[0]->performed.size(), 1U);

    // Types alone tell which services apply, and leave the items alone.
    ShareMenu::hooks.itemTypes = [] { return std::vector<ShareItemType>{ShareItemType::image}; };
    menu->menuNeedsUpdate();
    EXPECT_EQ(menu->dump(), QStringLiteral("-----\n\"Save Image\"\n"));
    // No items were fetched, since only the types hook was asked.
    EXPECT_FALSE(menu->shareItems().has_value());

    // Under a disabled item the menu keeps what it had.
    platform::Menu parent;
    auto holder = parent.addItem(std::make_shared<ShareMenuItem>());
    // A ShareMenuItem carries its own ShareMenu as its submenu.
    auto held = std::static_pointer_cast<ShareMenu>(holder->submenu());
    held->menuNeedsUpdate();
    holder->setEnabled(false);
    ShareMenu::hooks.itemTypes = [] { return std::vector<ShareItemType>{ShareItemType::url}; };
    // With the url type this update would otherwise drop Save Image, but the disabled parent keeps
    // the old rows.
    held->menuNeedsUpdate();
    EXPECT_EQ(held->dump(), QStringLiteral("-----\n\"Save Image\"\n"));

    // A row kept after its menu is gone does nothing.
    auto row = menu->items().back();
    menu.reset();
    // performAction still returns true, yet the folder stays at two files.
    EXPECT_TRUE(row->performAction());
    // The predicate is never true, so the loop runs until processEventsUntil gives up, giving any
    // queued save the chance to run.
    testing::processEventsUntil([] { return false; });
    EXPECT_EQ(folderContents().size(), 2);
}

TEST_F(ShareMenuHooks, AShareButtonOpensTheSharedMenuWhenPressed) {
    testing::ScopedFakeSharingServices fake;
    fake.services().services = {std::make_shared<testing::RecordingSharingService>(QStringLiteral("Email"))};
    ShareMenu::hooks.items = [] {
        return std::vector<ShareItem>{QUrl::fromLocalFile(QStringLiteral("/tmp/a.txt"))};
    };
    ShareButton button;
    button.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&button));
    EXPECT_EQ(button.text(), QStringLiteral("Share"));
    // A press alone, without a release, opens the menu.
    QTest::mousePress(&button, Qt::LeftButton);
    QMenu *shown = nullptr;
    ASSERT_TRUE(testing::processEventsUntil([&] {
        shown = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        return shown && shown->isVisible();
    }));
    QStringList rows;
    // Separators are skipped, so only service rows are compared.
    for (QAction *action : shown->actions()) {
        if (!action->isSeparator())
            rows << action->text();
    }
    EXPECT_EQ(rows, QStringList{QStringLiteral("Email")});
    // The menu's top sits 4 pixels below the button's bottom edge.
    EXPECT_EQ(shown->pos().y(), button.mapToGlobal(QPoint(0, button.height() + 4)).y());
    // Closes the popup through the presenter the buttons share, so it does not stay open after the
    // test.
    ShareButton::presenter().close();

    ShareToolbarItem item;
    EXPECT_EQ(item.text(), QStringLiteral("Share"));
    // The toolbar item has its own share menu, not the one the buttons share.
    EXPECT_NE(item.shareMenu(), ShareButton::sharedMenu());
}

} // namespace
} // namespace kestrova
