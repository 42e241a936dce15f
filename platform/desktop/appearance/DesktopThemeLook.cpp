#include "platform/desktop/appearance/DesktopThemeLook.h"

#include "platform/desktop/appearance/DesktopThemeLook_p.h"

#include <QColor>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QSettings>

namespace kestrova::platform::desktop {

namespace {

bool isTrue(const QVariant &value) {
    const QString text = value.toString().trimmed().toLower();
    return text == QLatin1String("true") || text == QLatin1String("1") || text == QLatin1String("yes");
}

// A colour as KDE writes it, "r,g,b" (which the settings reader may already have split at the commas).
std::optional<QColor> kdeColor(const QVariant &value) {
    const QStringList parts = value.userType() == QMetaType::QStringList
                                  ? value.toStringList()
                                  : value.toString().split(QLatin1Char(','));
    if (parts.size() < 3)
        return std::nullopt;
    int channels[3];
    for (int index = 0; index < 3; ++index) {
        bool ok = false;
        channels[index] = parts[index].trimmed().toInt(&ok);
        if (!ok || channels[index] < 0 || channels[index] > 255)
            return std::nullopt;
    }
    return QColor(channels[0], channels[1], channels[2]);
}

SymbolImage::Appearance lookOfBackground(const QColor &background) {
    return background.lightness() < 128 ? SymbolImage::Appearance::dark : SymbolImage::Appearance::light;
}

bool isKdeSession() {
    return qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(QLatin1Char(':')).contains(QLatin1String("KDE"));
}

} // namespace

DesktopThemeLook::DesktopThemeLook(QString configHome, bool readsInterfaceSettings, QObject *parent)
    : QObject(parent)
    , m_configHome(std::move(configHome))
    , m_watcher(new QFileSystemWatcher(this)) {
    if (readsInterfaceSettings)
        m_interfaceSettings = std::make_unique<DesktopInterfaceSettings>([this] { read(); });
    // Settings programs write a new file and rename it over the old one, which a watch on the file alone
    // loses: the folders are watched too.
    connect(m_watcher, &QFileSystemWatcher::fileChanged, this, &DesktopThemeLook::read);
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, &DesktopThemeLook::read);
    read();
}

DesktopThemeLook::~DesktopThemeLook() = default;

QStringList DesktopThemeLook::gtkSettingsFiles() const {
    return {m_configHome + QStringLiteral("/gtk-3.0/settings.ini"),
            m_configHome + QStringLiteral("/gtk-4.0/settings.ini")};
}

QString DesktopThemeLook::kdeGlobalsFile() const {
    return m_configHome + QStringLiteral("/kdeglobals");
}

void DesktopThemeLook::watchFiles() {
    QStringList paths{m_configHome};
    for (const QString &file : gtkSettingsFiles()) {
        paths << QFileInfo(file).path() << file;
    }
    paths << kdeGlobalsFile();
    for (const QString &path : paths) {
        if (QFileInfo::exists(path) && !m_watcher->files().contains(path) &&
            !m_watcher->directories().contains(path))
            m_watcher->addPath(path);
    }
}

void DesktopThemeLook::read() {
    // A file made since the last look (a first settings.ini, a gtk-4.0 folder) is watched from now on.
    watchFiles();
    std::optional<SymbolImage::Appearance> look;
    const auto gtkFiles = [this]() -> std::optional<SymbolImage::Appearance> {
        for (const QString &file : gtkSettingsFiles()) {
            if (const auto found = lookOfGtkSettings(file))
                return found;
        }
        return std::nullopt;
    };
    if (isKdeSession())
        look = lookOfKdeGlobals(kdeGlobalsFile());
    if (!look && m_interfaceSettings)
        look = m_interfaceSettings->appearance();
    if (!look)
        look = gtkFiles();
    if (!look)
        look = lookOfKdeGlobals(kdeGlobalsFile());
    if (look == m_appearance)
        return;
    m_appearance = look;
    Q_EMIT appearanceChanged();
}

std::optional<SymbolImage::Appearance> DesktopThemeLook::lookOfThemeName(const QString &name) {
    const QString theme = name.trimmed().toLower();
    if (theme.isEmpty())
        return std::nullopt;
    // The dark themes that do not say "dark": MATE's BlackMATE, the inverse high-contrast ones.
    for (const char *mark : {"dark", "black", "inverse"}) {
        if (theme.contains(QLatin1String(mark)))
            return SymbolImage::Appearance::dark;
    }
    return SymbolImage::Appearance::light;
}

std::optional<SymbolImage::Appearance> DesktopThemeLook::lookOfGtkSettings(const QString &path) {
    if (!QFileInfo::exists(path))
        return std::nullopt;
    QSettings file(path, QSettings::IniFormat);
    file.beginGroup(QStringLiteral("Settings"));
    const QVariant prefersDark = file.value(QStringLiteral("gtk-application-prefer-dark-theme"));
    if (isTrue(prefersDark))
        return SymbolImage::Appearance::dark;
    if (const auto look = lookOfThemeName(file.value(QStringLiteral("gtk-theme-name")).toString()))
        return look;
    // Only "prefer dark: no" is said: GTK's themes are light unless asked otherwise.
    if (prefersDark.isValid())
        return SymbolImage::Appearance::light;
    return std::nullopt;
}

std::optional<SymbolImage::Appearance> DesktopThemeLook::lookOfKdeGlobals(const QString &path) {
    if (!QFileInfo::exists(path))
        return std::nullopt;
    QSettings file(path, QSettings::IniFormat);
    if (const auto background = kdeColor(file.value(QStringLiteral("Colors:Window/BackgroundNormal"))))
        return lookOfBackground(*background);
    // The settings reader takes a file's [General] group for its top level.
    if (const auto look = lookOfThemeName(file.value(QStringLiteral("ColorScheme")).toString()))
        return look;
    // The global theme alone ("org.kde.breezedark.desktop") when the colours were never written out.
    return lookOfThemeName(file.value(QStringLiteral("KDE/LookAndFeelPackage")).toString());
}

} // namespace kestrova::platform::desktop
