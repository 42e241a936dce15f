// The icon and colour settings as the configuration windows embed them, followed all the way to the status
// items the application shows: what a person picks is stored and drawn in the tray at once.
#include "screens/colors/ColorCircleButton.h"
#include "screens/colors/MenuBarColorPicker.h"
#include "screens/colors/ReusableMenuBarItemColorSetting.h"
#include "screens/icons/CustomIconPicker.h"
#include "screens/icons/MenuBarItemIconSetting.h"
#include "ui-kit/windows/InfoPopoverButton.h"
#include "screens/symbols/RecentlyUsedSymbols.h"
#include "screens/symbols/SymbolPicker.h"
#include "screens/symbols/SymbolPickerScreen.h"
#include "screens/symbols/SymbolSearch.h"

#include "menubar/FolderMenuBarItem.h"
#include "menubar/MainMenuBarItem.h"
#include "menubar/MenuBarItems.h"
#include "platform/status/PanelAppearance.h"
#include "platform/testing/EventLoop.h"
#include "platform/testing/FakeStatusBar.h"
#include "store/BookmarkData.h"
#include "store/DefaultsKeys.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace kestrova;
using kestrova::platform::SymbolImage;
using kestrova::testing::processEventsUntil;

namespace {

// The desktop's look as a portal would state it, switched by the test.
class StatedAppearance : public platform::PanelAppearance {
public:
    // Reports whatever the test last stated; it starts at light, so every test begins on a light
    // desktop.
    std::optional<SymbolImage::Appearance> preferredAppearance() const override { return stated; }
    void state(SymbolImage::Appearance appearance) {
        stated = appearance;
        // Stores first and only then notifies, so listeners that reread preferredAppearance() see
        // the new look and not the old one.
        notifyChange();
    }
    // An empty optional here would mean the desktop states no preference.
    std::optional<SymbolImage::Appearance> stated = SymbolImage::Appearance::light;
};

// Shares one shown window, one temporary folder root and one appearance source across the settings
// under test; TearDown puts the global state back.
class StatusIconSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // QTemporaryDir can fail to create its directory; without it, storeFolder would point its
        // bookmarks at nothing.
        ASSERT_TRUE(m_root.isValid());
        // Installs the test's appearance as the process-wide one, so pickers and status items
        // follow StatedAppearance::state().
        platform::PanelAppearance::setShared(m_appearance);
        m_window.setLayout(new QVBoxLayout);
    }
    void TearDown() override {
        // Uninstalled first, before the keys are reset, so no later test reads this fixture's
        // appearance through the shared pointer.
        platform::PanelAppearance::setShared(nullptr);
        // The stored folders, the main icon and the recents are all written through the real
        // defaults; resetting them stops one test's picks from leaking into the next.
        Defaults::Keys::folders().reset();
        Defaults::Keys::menuBarItemIcon().reset();
        recentlyUsedSymbolsKey().reset();
    }

    // Each call adds one more widget to the same vertical layout, which reparents it into
    // m_window, so the window frees it; a second call stacks below the first.
    template <typename Setting> Setting *show(Setting *setting) {
        m_window.layout()->addWidget(setting);
        m_window.show();
        // Clicks sent before the window is exposed can miss, so every helper click waits on this.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&m_window));
        return setting;
    }

    // Opens the setting's symbol picker, types `query` and takes the best match with Return.
    QString pickSymbol(MenuBarItemIconSetting &setting, const QString &query) {
        // Clicking the button creates the popup; pickerScreen() is only read after the click.
        QTest::mouseClick(setting.symbolPicker()->button(), Qt::LeftButton);
        SymbolPickerScreen *screen = setting.symbolPicker()->pickerScreen();
        EXPECT_TRUE(screen && QTest::qWaitForWindowExposed(screen));
        for (const QChar character : query)
            QTest::keyClick(screen->windowHandle(), character.toLatin1());
        QTest::keyClick(screen->windowHandle(), Qt::Key_Return);
        // Return closes the popup, and the picked value is stored along that path, so the wait
        // also lets the store settle.
        EXPECT_TRUE(processEventsUntil([&] { return !setting.symbolPicker()->isPickerPresented(); }));
        // Returns the first search result for the same query, the match Return takes; with no
        // results value(0) gives an empty string, which callers assert against.
        return SymbolSearch::catalogue().searchResults(query).value(0);
    }

    Folder storeFolder(const QString &name) {
        // The folder must exist on disk before a bookmark to it is made.
        QDir(m_root.path()).mkpath(name);
        Folder folder(QUuid::createUuid(),
                      SandboxURLBookmark(BookmarkData::create(QUrl::fromLocalFile(m_root.filePath(name)))));
        // Replaces the whole folders list with this single folder, so stored() can read element 0.
        Defaults::set(Defaults::Keys::folders(), std::vector<Folder>{folder});
        return folder;
    }
    // Reads defaults afresh on every call, so each check sees what the settings last wrote; at(0)
    // throws if the list was emptied.
    static Folder stored() { return Defaults::get(Defaults::Keys::folders()).at(0); }

    // Status items the application creates during a test are collected here, so trays can be read
    // back with m_bar.item(index).
    kestrova::testing::ScopedFakeStatusBar m_bar;
    std::shared_ptr<StatedAppearance> m_appearance = std::make_shared<StatedAppearance>();
    QTemporaryDir m_root;
    QWidget m_window;
};

} // namespace

TEST_F(StatusIconSettingsTest, MainIconSymbolAndKindReachTheTrayAtOnce) {
    MenuBarItems items;
    // Constructing MenuBarItems creates the main status item, so the tray is fetched only after
    // this.
    ASSERT_NE(items.mainItem(), nullptr);
    const auto tray = m_bar.item(0);
    auto *setting = show(MenuBarItemIconSetting::forMainIcon());
    // A fresh main icon starts as a symbol, so only the symbol picker shows and the custom-image
    // controls stay hidden.
    EXPECT_TRUE(setting->kindButton(MenuBarItemIcon::Kind::symbol)->isChecked());
    EXPECT_TRUE(setting->symbolPicker()->isVisible());
    EXPECT_FALSE(setting->customIconPicker()->isVisible());
    EXPECT_FALSE(setting->templateToggle()->isVisible());

    const QString picked = pickSymbol(*setting, QStringLiteral("house"));
    ASSERT_FALSE(picked.isEmpty());
    // The pick is written to defaults before the popup is even checked as closed; the tray follows
    // it asynchronously, hence the wait below.
    EXPECT_EQ(Defaults::get(Defaults::Keys::menuBarItemIcon()).symbolName, picked);
    EXPECT_TRUE(processEventsUntil([&] { return tray->image().symbol.name() == picked; }));

    // Custom without a picture: the placeholder at 16 pt; the symbol is kept for switching back.
    QTest::mouseClick(setting->kindButton(MenuBarItemIcon::Kind::custom), Qt::LeftButton);
    // Switching kind rewrites only the type field; symbolName stays, which is what the switch back
    // at the end relies on.
    EXPECT_EQ(Defaults::get(Defaults::Keys::menuBarItemIcon()).type, MenuBarItemIcon::Kind::custom);
    EXPECT_FALSE(setting->symbolPicker()->isVisible());
    EXPECT_TRUE(setting->customIconPicker()->isVisible());
    EXPECT_TRUE(setting->templateToggle()->isVisible());
    EXPECT_TRUE(processEventsUntil([&] {
        return tray->image().symbol.name() == QStringLiteral("eyes") &&
               tray->image().symbol.pointSize() == 16;
    }));
    // The help beside the file chooser goes with Escape and with a click elsewhere, and leaves the
    // settings working.
    QTest::mouseClick(setting->helpButton(), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return setting->helpButton()->isPopoverPresented(); }));
    QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
    EXPECT_TRUE(processEventsUntil([&] { return !setting->helpButton()->isPopoverPresented(); }));
    QTest::mouseClick(setting->helpButton(), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return setting->helpButton()->isPopoverPresented(); }));
    QWidget *help = QApplication::activePopupWidget();
    ASSERT_NE(help, nullptr);
    // (-20, -20) is relative to the popup, so the click lands outside it and must dismiss it like
    // a click elsewhere on the screen.
    QTest::mouseClick(help, Qt::LeftButton, {}, QPoint(-20, -20));
    EXPECT_TRUE(processEventsUntil([&] { return QApplication::activePopupWidget() == nullptr; }));
    QTest::mouseClick(setting->templateToggle(), Qt::LeftButton);
    // One click turns it off, so a custom image starts out drawn as a template.
    EXPECT_FALSE(Defaults::get(Defaults::Keys::menuBarItemIcon()).customImageIsTemplate);
    QTest::mouseClick(setting->kindButton(MenuBarItemIcon::Kind::symbol), Qt::LeftButton);
    // Back on symbol, the name picked at the start is still there, both stored and shown in the
    // tray.
    EXPECT_EQ(Defaults::get(Defaults::Keys::menuBarItemIcon()).symbolName, picked);
    EXPECT_TRUE(processEventsUntil([&] { return tray->image().symbol.name() == picked; }));
    EXPECT_TRUE(setting->customIconHelpText().contains(QStringLiteral("32 pixels in height")));
}

TEST_F(StatusIconSettingsTest, FolderSymbolAndColoursReachItsStatusItem) {
    const Folder folder = storeFolder(QStringLiteral("Projects"));
    MenuBarItems items;
    // The folder's status item is made asynchronously after MenuBarItems reads the stored folder,
    // so it is waited for rather than read at once.
    ASSERT_TRUE(processEventsUntil([&] { return items.folderItem(folder.id) != nullptr; }));
    const auto tray = items.folderItem(folder.id)->coordinator().statusItem();
    // The cast is needed to reach setPanelAppearance, which switches this one item's panel to dark
    // later on.
    auto *fake = static_cast<kestrova::testing::FakeStatusItem *>(tray.get());
    auto *icon = show(MenuBarItemIconSetting::forFolder(folder.id));
    auto *colors = show(ReusableMenuBarItemColorSetting::forFolder(folder.id));

    const QString picked = pickSymbol(*icon, QStringLiteral("star"));
    EXPECT_EQ(stored().customIconName, picked);
    EXPECT_TRUE(processEventsUntil([&] { return tray->image().symbol.name() == picked; }));

    // A palette colour sets both colours and glows alone; the icon takes it.
    QTest::mouseClick(colors->swatch(), Qt::LeftButton);
    // The popover is expected to be up straight after the click, with no event loop turn in
    // between.
    ASSERT_TRUE(colors->isPopoverPresented());
    const auto palette = colors->paletteButtons();
    // Ten palette swatches; index 1 is the one picked below and is read back from paletteColors()
    // by the same index.
    ASSERT_EQ(palette.size(), 10u);
    QTest::mouseClick(palette[1], Qt::LeftButton);
    const platform::Color orange = ReusableMenuBarItemColorSetting::paletteColors()[1];
    EXPECT_EQ(stored().lightColor, orange);
    EXPECT_EQ(stored().darkColor, orange);
    for (std::size_t index = 0; index < palette.size(); ++index)
        EXPECT_EQ(palette[index]->shouldHighlight(), index == 1) << index;
    EXPECT_TRUE(processEventsUntil([&] { return tray->image().ink == orange.toQColor(); }));

    // A dark colour of its own: the palette glows no more, and dark panels show it.
    const QColor green(0, 160, 60);
    colors->darkRow()->chooseColor(green);
    EXPECT_EQ(stored().lightColor, orange);
    // Choosing in the dark row writes only darkColor; lightColor keeps the palette colour, so no
    // swatch matches both any more.
    EXPECT_EQ(stored().darkColor, platform::Color::fromQColor(green));
    EXPECT_FALSE(palette[1]->shouldHighlight());
    // Only with the panel dark does the item draw with darkColor; on a light panel it would still
    // use orange.
    fake->setPanelAppearance(SymbolImage::Appearance::dark);
    EXPECT_TRUE(processEventsUntil([&] { return tray->image().ink.rgba() == green.rgba(); }));

    // Reset in the dark row: the well and the dark panel fall back on the light colour.
    QTest::mouseClick(colors->darkRow()->resetButton(), Qt::LeftButton);
    // Reset stores no dark colour rather than a copy of the light one.
    EXPECT_EQ(stored().darkColor, std::nullopt);
    EXPECT_FALSE(colors->darkRow()->resetButton()->isEnabled());
    // With no dark colour of its own, the dark row's well shows the light colour, and so does the
    // dark panel.
    EXPECT_EQ(colors->darkRow()->shownColor(), orange.toQColor());
    EXPECT_TRUE(processEventsUntil([&] { return tray->image().ink == orange.toQColor(); }));
    // Reset in the light row: no colour at all, the panel's own ink.
    QTest::mouseClick(colors->lightRow()->resetButton(), Qt::LeftButton);
    // With both colours unset, the item falls back to the template ink of its panel's appearance,
    // dark here since the item was switched above.
    EXPECT_EQ(stored().lightColor, std::nullopt);
    EXPECT_TRUE(processEventsUntil(
        [&] { return tray->image().ink == SymbolImage::templateColor(SymbolImage::Appearance::dark); }));
}

TEST_F(StatusIconSettingsTest, UnsetColourShowsTheInkOfTheDesktopsLook) {
    // The row reads and writes this local through the Binding, so the test sees exactly what the
    // picker stores.
    std::optional<platform::Color> color;
    auto *row = show(new MenuBarColorPicker(
        QStringLiteral("For light background:"),
        platform::Binding<std::optional<platform::Color>>(
            [&] { return color; }, [&](const std::optional<platform::Color> &value) { color = value; })));
    // An unset colour shows the desktop's template ink, light at the start, and gives nothing to
    // reset.
    EXPECT_EQ(row->shownColor(), SymbolImage::templateColor(SymbolImage::Appearance::light));
    EXPECT_FALSE(row->resetButton()->isEnabled());
    // Notifies listeners; the row picks up the change only on a later event loop turn, as the next
    // two checks show.
    m_appearance->state(SymbolImage::Appearance::dark);
    // Followed after the look settles, not at once.
    EXPECT_EQ(row->shownColor(), SymbolImage::templateColor(SymbolImage::Appearance::light));
    EXPECT_TRUE(processEventsUntil(
        [&] { return row->shownColor() == SymbolImage::templateColor(SymbolImage::Appearance::dark); }));
    // A chosen colour is not changed by the look.
    row->chooseColor(QColor(10, 20, 30, 128));
    EXPECT_TRUE(row->resetButton()->isEnabled());
    m_appearance->state(SymbolImage::Appearance::light);
    // rgba() also compares alpha, so a half-transparent choice must come back unchanged even after
    // the look changes.
    EXPECT_EQ(row->shownColor().rgba(), QColor(10, 20, 30, 128).rgba());
}
