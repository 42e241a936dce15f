#pragma once

#include "platform/status/SymbolImage.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QFileSystemWatcher;

namespace kestrova::platform::desktop {

class DesktopInterfaceSettings;

// The light or dark look of the desktop's theme, read where programs of the desktop read it when no portal
// states a preference: the desktop's interface settings (GNOME's, MATE's and Cinnamon's: a colour scheme
// that prefers dark or light, else a theme whose name says it is dark), GTK's settings files, and KDE's
// colour scheme. Only what the user set counts, so a setting left at its default says nothing; a desktop
// whose own files say nothing leaves the look to the palette. The sources are asked in the order that
// fits the running desktop (KDE's first under KDE), and followed: a changed setting or a rewritten file is
// read again and a changed look announced. Main thread only.
class DesktopThemeLook : public QObject {
    Q_OBJECT

public:
    // Reads the files under `configHome` (the user's XDG configuration folder); `readsInterfaceSettings`
    // false leaves the desktop's settings database out (tests that give only files).
    explicit DesktopThemeLook(QString configHome, bool readsInterfaceSettings = true,
                              QObject *parent = nullptr);
    ~DesktopThemeLook() override;

    std::optional<SymbolImage::Appearance> appearance() const { return m_appearance; }

    // The look a theme's name says: dark for names of dark themes ("Adwaita-dark", "BlackMATE",
    // "HighContrastInverse"), light for any other name, nothing for no name.
    static std::optional<SymbolImage::Appearance> lookOfThemeName(const QString &name);
    // A GTK settings file: a preference for the dark variant, else the theme's name.
    static std::optional<SymbolImage::Appearance> lookOfGtkSettings(const QString &path);
    // KDE's kdeglobals: the window colour of its colour scheme, else the scheme's or the global theme's
    // name.
    static std::optional<SymbolImage::Appearance> lookOfKdeGlobals(const QString &path);

Q_SIGNALS:
    void appearanceChanged();

private:
    void read();
    void watchFiles();
    QStringList gtkSettingsFiles() const;
    QString kdeGlobalsFile() const;

    QString m_configHome;
    std::unique_ptr<DesktopInterfaceSettings> m_interfaceSettings;
    QFileSystemWatcher *m_watcher;
    std::optional<SymbolImage::Appearance> m_appearance;
};

} // namespace kestrova::platform::desktop
