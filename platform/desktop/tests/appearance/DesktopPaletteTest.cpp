// The application's palette following the desktop's look, and the symbols of a presented menu drawn for the
// look the menu lands on.
#include "platform/desktop/appearance/DesktopPalette.h"

#include "platform/desktop/menus/MenuPresenter.h"
#include "platform/menus/Menu.h"
#include "platform/status/PanelAppearance.h"
#include "platform/testing/EventLoop.h"
#include "platform/testing/ImageInk.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QWidget>

#include <gtest/gtest.h>

using namespace kestrova::platform;
using kestrova::platform::desktop::DesktopPalette;
using kestrova::platform::desktop::MenuPresenter;
using kestrova::testing::inkContrast;
using kestrova::testing::processEventsUntil;

namespace {

constexpr auto kDark = SymbolImage::Appearance::dark;
constexpr auto kLight = SymbolImage::Appearance::light;

// A desktop whose stated look the test sets.
class StatedAppearance : public PanelAppearance {
public:
    std::optional<SymbolImage::Appearance> preferredAppearance() const override { return m_look; }
    void state(std::optional<SymbolImage::Appearance> look) {
        m_look = look;
        notifyChange();
    }

private:
    std::optional<SymbolImage::Appearance> m_look;
};

// The window's colours once the palette change has reached it.
bool isDark(const QWidget &widget) {
    QCoreApplication::processEvents();
    return widget.palette().color(QPalette::Window).lightness() < 128;
}

int darkestLightness(const QImage &picture) {
    int darkest = 255;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x)
            darkest = std::min(darkest, QColor(picture.pixel(x, y)).lightness());
    }
    return darkest;
}

} // namespace

TEST(DesktopPaletteTest, WindowsFollowTheDesktopsLookAndThePlatformsColoursComeBackWithoutOne) {
    const QColor platformWindow = QApplication::palette().color(QPalette::Window);
    // The offscreen platform's colours are light.
    ASSERT_EQ(PanelAppearance::paletteAppearance(), kLight);
    const auto appearance = std::make_shared<StatedAppearance>();
    QWidget window;
    {
        DesktopPalette palette(appearance, /*userThemeDecides=*/false);
        EXPECT_FALSE(isDark(window));
        appearance->state(kDark);
        EXPECT_TRUE(isDark(window));
        EXPECT_EQ(PanelAppearance::paletteAppearance(), kDark);
        // A light desktop keeps the platform's own light colours.
        appearance->state(kLight);
        EXPECT_FALSE(isDark(window));
        EXPECT_EQ(window.palette().color(QPalette::Window), platformWindow);
        appearance->state(kDark);
        appearance->state(std::nullopt);
        EXPECT_FALSE(isDark(window));
        EXPECT_EQ(window.palette().color(QPalette::Window), platformWindow);
    }
    // A platform theme the user chose decides alone.
    DesktopPalette userTheme(appearance, /*userThemeDecides=*/true);
    appearance->state(kDark);
    EXPECT_FALSE(isDark(window));
    appearance->state(std::nullopt);
}

TEST(DesktopPaletteTest, ASymbolInAMenuIsDrawnInTheInkOfTheMenusLookAndAPictureKeepsItsColours) {
    const auto appearance = std::make_shared<StatedAppearance>();
    DesktopPalette palette(appearance, /*userThemeDecides=*/false);
    QImage picture(14, 14, QImage::Format_ARGB32);
    picture.fill(Qt::black);
    for (const auto look : {kDark, kLight}) {
        appearance->state(look);
        auto menu = std::make_shared<Menu>();
        auto more = menu->addItem(std::make_shared<MenuItem>());
        more->setImage(SymbolImage(QStringLiteral("ellipsis")).image(), /*isTemplate=*/true);
        auto disabled = menu->addItem(std::make_shared<MenuItem>());
        disabled->setImage(SymbolImage(QStringLiteral("folder")).image(), /*isTemplate=*/true);
        disabled->setEnabled(false);
        menu->addItem(std::make_shared<MenuItem>())->setImage(picture);
        MenuPresenter presenter;
        QMenu *shown = presenter.popup(menu, QPoint(100, 100));
        ASSERT_TRUE(processEventsUntil([shown] { return shown->isVisible(); }));
        const QList<QAction *> rows = shown->actions();
        ASSERT_EQ(rows.size(), 3);
        const auto row = [&](int index) { return shown->grab(shown->actionGeometry(rows[index])).toImage(); };
        const char *name = look == kDark ? "dark" : "light";
        EXPECT_GE(inkContrast(row(0)), 4.5) << name;
        // A disabled row's symbol is as faint as its text; on our dark palette that is still 3:1.
        if (look == kDark) {
            EXPECT_GE(inkContrast(row(1)), 3.0);
        }
        // The picture's black stays black on either look.
        EXPECT_EQ(darkestLightness(row(2)), 0) << name;
        // On the highlighted row, as far from the highlight as the row's text: on our dark palette 4.5:1.
        shown->setActiveAction(rows[0]);
        const QPalette &colours = shown->palette();
        EXPECT_GE(inkContrast(row(0)),
                  0.9 * kestrova::testing::contrastRatio(colours.color(QPalette::Highlight),
                                                         colours.color(QPalette::HighlightedText)))
            << name;
        if (look == kDark) {
            EXPECT_GE(inkContrast(row(0)), 4.5) << "highlighted";
        }
        presenter.close();
    }
    appearance->state(std::nullopt);
}
