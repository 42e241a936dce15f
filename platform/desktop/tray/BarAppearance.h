#pragma once

#include "platform/status/SymbolImage.h"

#include <QImage>
#include <QObject>
#include <QRect>
#include <QTimer>

#include <optional>

namespace kestrova::platform::desktop {

// The look of a bar from its pixels, but for those in `skip` (an icon of ours): light or dark by the middle
// brightness of the rest, so that other icons on the bar tip nothing; nothing when no pixel counts.
std::optional<SymbolImage::Appearance> appearanceOfBar(const QImage &pixels, QRect skip = {});

// The widest strip along a screen's edge that the work area leaves out (`available` within `geometry`):
// where the panels are. Empty when the work area is the whole screen.
QRect widestPanelStrip(const QRect &geometry, const QRect &available);

// The look of an X11 desktop's panels, read off the screen where they are (the widest strip outside the
// work area of the first screen): a panel's colour is its theme's, not the desktop's light or dark look
// (Cinnamon's grey panel under a light theme, for one), and a host that draws our pictures as they are
// shows them on it. Read when first asked, once more a few seconds later (a panel that starts with the
// session paints after us) and a moment after `measureSoon`; `changed` follows a reading that differs.
// Nothing outside X11, or where no panel keeps a strip of the screen. Main thread only.
class PanelBarLook : public QObject {
    Q_OBJECT

public:
    static PanelBarLook &shared();

    std::optional<SymbolImage::Appearance> appearance();
    void measureSoon();

Q_SIGNALS:
    void changed();

private:
    PanelBarLook();
    void measure();

    bool m_read = false;
    std::optional<SymbolImage::Appearance> m_appearance;
    QTimer m_timer;
};

} // namespace kestrova::platform::desktop
