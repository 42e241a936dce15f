#pragma once

#include "platform/status/SymbolImage.h"

#include <functional>
#include <optional>
#include <vector>

namespace kestrova::platform::desktop {

// The interface settings of the desktops that keep them in GSettings (GNOME, MATE, Cinnamon), read with
// GIO in a file of their own so that GIO's headers stay there. A schema that is not installed is passed
// over; `changed` runs on the main thread after any of their keys changes.
class DesktopInterfaceSettings {
public:
    explicit DesktopInterfaceSettings(std::function<void()> changed);
    ~DesktopInterfaceSettings();
    DesktopInterfaceSettings(const DesktopInterfaceSettings &) = delete;
    DesktopInterfaceSettings &operator=(const DesktopInterfaceSettings &) = delete;

    // What the values the user set say, the running desktop's schema first; nothing where none is set.
    std::optional<SymbolImage::Appearance> appearance() const;

private:
    struct Schema;
    std::vector<Schema> m_schemas;
    std::function<void()> m_changed;
};

} // namespace kestrova::platform::desktop
