#pragma once

#include "platform/status/StatusItemImage.h"

#include <QString>
#include <QStringList>

namespace kestrova::platform::desktop {

// The picture of one status-notifier item as a named icon, for hosts that load icons by name
// (IconName from IconThemePath) instead of drawing the pixmaps: some read names only, and only an icon
// given by a symbolic name is recoloured to the foreground of the host's own bar, whose brightness the
// application cannot know. The files go to an icon theme folder of this process's own,
// $XDG_RUNTIME_DIR/kestrova/icons-<pid>, laid out as the "hicolor" theme that every host searches.
//
// A picture that is all ink (a symbol, a template image, a title) and has no colour of the item's own is a
// symbolic SVG: "…-symbolic", its ink in currentColor, so that the host paints it in its bar's foreground.
// Any other picture (a folder's own colour, the user's own full-colour image) is a PNG at every tray size,
// shown as it is. Hosts cache an icon by its name: every picture gets a name of its own, made from its
// content, and the files of the picture before are removed once the new ones are written. The files go
// with this object, the folder when the application quits. Main thread only.
class StatusNotifierIcon {
public:
    // `itemNumber` tells apart the items of this process, whose pictures may be alike.
    explicit StatusNotifierIcon(int itemNumber);
    ~StatusNotifierIcon();
    StatusNotifierIcon(const StatusNotifierIcon &) = delete;
    StatusNotifierIcon &operator=(const StatusNotifierIcon &) = delete;

    // Writes the files of `image`, or removes them for a null one; true when the name changed.
    bool setImage(const StatusItemImage &image);
    // Empty while there is no picture, or when its files could not be written (the pixmaps still are).
    QString iconName() const { return m_iconName; }
    // The folder the name is found in; empty with the name.
    QString themePath() const { return m_iconName.isEmpty() ? QString() : m_themePath; }

    // Whether `image` is drawn as a symbolic icon, in the colour the host chooses.
    static bool isSymbolic(const StatusItemImage &image);

private:
    void removeFiles();

    int m_itemNumber;
    QString m_themePath;
    QString m_iconName;
    QStringList m_files;
};

} // namespace kestrova::platform::desktop
