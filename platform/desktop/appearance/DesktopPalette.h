#pragma once

#include "platform/observation/Subscription.h"
#include "platform/status/SymbolImage.h"

#include <QPalette>

#include <memory>
#include <optional>

namespace kestrova::platform {
class PanelAppearance;
}

namespace kestrova::platform::desktop {

// Gives the application's windows and our own menus the desktop's light or dark look. Qt takes its colours
// from its platform theme, which on most desktops knows nothing of the desktop's preference: a dark desktop
// would get light windows and light menus. While the desktop states a look (the appearance's preferred one)
// that the platform's colours do not have, the application gets a palette of that look; when the desktop
// states none, or the platform's colours have its look, the platform's colours come back. A Qt platform
// theme the user chose (QT_QPA_PLATFORMTHEME or -platformtheme, installed, and one that sets colours)
// decides alone: the palette is left to it.
//
// Follows the appearance for as long as it lives. Main thread only, in a QApplication.
class DesktopPalette {
public:
    DesktopPalette(std::shared_ptr<PanelAppearance> appearance, bool userThemeDecides);
    ~DesktopPalette();
    DesktopPalette(const DesktopPalette &) = delete;
    DesktopPalette &operator=(const DesktopPalette &) = delete;

    // The colours of our palette of a look: text, symbols and the highlighted row's text at least 4.5:1
    // against what they are drawn on.
    static QPalette palette(SymbolImage::Appearance look);
    // Whether the user named a Qt platform theme of their own that sets the application's colours.
    static bool userPlatformThemeDecides();

private:
    void apply();

    std::shared_ptr<PanelAppearance> m_appearance;
    bool m_isApplying = false;
    std::optional<SymbolImage::Appearance> m_ownLook;
    Subscription m_subscription;
};

} // namespace kestrova::platform::desktop
