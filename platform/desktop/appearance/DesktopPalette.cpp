#include "platform/desktop/appearance/DesktopPalette.h"

#include "platform/status/PanelAppearance.h"

#include <QApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QPluginLoader>

namespace kestrova::platform::desktop {

namespace {

struct Colours {
    QColor window, base, text, disabledText, highlight, highlightedText, link, visitedLink;
};

QPalette paletteOf(const Colours &colours) {
    QPalette palette;
    palette.setColor(QPalette::Window, colours.window);
    palette.setColor(QPalette::WindowText, colours.text);
    palette.setColor(QPalette::Base, colours.base);
    palette.setColor(QPalette::AlternateBase, colours.window);
    palette.setColor(QPalette::ToolTipBase, colours.window);
    palette.setColor(QPalette::ToolTipText, colours.text);
    palette.setColor(QPalette::PlaceholderText, colours.disabledText);
    palette.setColor(QPalette::Text, colours.text);
    palette.setColor(QPalette::Button, colours.window);
    palette.setColor(QPalette::ButtonText, colours.text);
    palette.setColor(QPalette::BrightText, Qt::white);
    palette.setColor(QPalette::Light, colours.window.lighter(150));
    palette.setColor(QPalette::Midlight, colours.window.lighter(125));
    palette.setColor(QPalette::Mid, colours.window.darker(120));
    palette.setColor(QPalette::Dark, colours.window.darker(150));
    palette.setColor(QPalette::Shadow, Qt::black);
    palette.setColor(QPalette::Highlight, colours.highlight);
    palette.setColor(QPalette::HighlightedText, colours.highlightedText);
    palette.setColor(QPalette::Link, colours.link);
    palette.setColor(QPalette::LinkVisited, colours.visitedLink);
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, colours.disabledText);
    return palette;
}

// Platform themes that hand on the desktop's settings but set no colours of their own.
bool isThemeWithoutColours(const QString &name) {
    for (const char *theme : {"gtk2", "gtk3", "xdgdesktopportal", "flatpak", "snap", "generic"}) {
        if (name == QLatin1String(theme))
            return true;
    }
    return false;
}

// Whether a platform-theme plugin answering to `name` is installed where Qt looks for plugins: a theme
// that is not is not loaded, and Qt's own colours stand in.
bool isPlatformThemeInstalled(const QString &name) {
    for (const QString &directory : QCoreApplication::libraryPaths()) {
        const QDir themes(directory + QStringLiteral("/platformthemes"));
        for (const QString &file : themes.entryList(QDir::Files)) {
            // Read from the file's metadata section: the plugin is not loaded.
            const QJsonArray keys = QPluginLoader(themes.filePath(file))
                                        .metaData()
                                        .value(QStringLiteral("MetaData"))
                                        .toObject()
                                        .value(QStringLiteral("Keys"))
                                        .toArray();
            for (const auto &key : keys) {
                if (key.toString().compare(name, Qt::CaseInsensitive) == 0)
                    return true;
            }
        }
    }
    return false;
}

} // namespace

DesktopPalette::DesktopPalette(std::shared_ptr<PanelAppearance> appearance, bool userThemeDecides)
    : m_appearance(std::move(appearance)) {
    if (userThemeDecides || !m_appearance)
        return;
    m_subscription = m_appearance->observe([this] { apply(); });
    apply();
}

DesktopPalette::~DesktopPalette() = default;

void DesktopPalette::apply() {
    // Setting a palette announces a palette change, which comes back here.
    if (m_isApplying)
        return;
    m_isApplying = true;
    const std::optional<SymbolImage::Appearance> wanted = m_appearance->preferredAppearance();
    if (m_ownLook != wanted) {
        if (m_ownLook) {
            // The platform's colours again, to see whether they have the look now.
            m_ownLook.reset();
            QApplication::setPalette(QPalette());
        }
        if (wanted && PanelAppearance::paletteAppearance() != *wanted) {
            m_ownLook = wanted;
            QApplication::setPalette(palette(*wanted));
        }
    }
    m_isApplying = false;
}

QPalette DesktopPalette::palette(SymbolImage::Appearance look) {
    // One blue, dark enough for white text on the highlighted row, on either look.
    //                                window    base      text      disabled  link      visited
    static constexpr QRgb kDark[] = {0x31363b, 0x232629, 0xeff0f1, 0x96999d, 0x5fafeb, 0xaa8cdc};
    static constexpr QRgb kLight[] = {0xeff0f1, 0xfcfcfc, 0x232629, 0x707376, 0x1e64a0, 0x783ca0};
    const QRgb *colours = look == SymbolImage::Appearance::dark ? kDark : kLight;
    return paletteOf({.window = QColor(colours[0]),
                      .base = QColor(colours[1]),
                      .text = QColor(colours[2]),
                      .disabledText = QColor(colours[3]),
                      .highlight = QColor(QRgb(0x266eaa)),
                      .highlightedText = QColor(QRgb(0xfcfcfc)),
                      .link = QColor(colours[4]),
                      .visitedLink = QColor(colours[5])});
}

bool DesktopPalette::userPlatformThemeDecides() {
    QString name = qEnvironmentVariable("QT_QPA_PLATFORMTHEME");
    const QStringList arguments = QCoreApplication::arguments();
    for (qsizetype index = 0; index + 1 < arguments.size(); ++index) {
        if (arguments[index] == QLatin1String("-platformtheme") ||
            arguments[index] == QLatin1String("--platformtheme"))
            name = arguments[index + 1];
    }
    name = name.trimmed().toLower();
    if (name.isEmpty() || isThemeWithoutColours(name))
        return false;
    // Qt's own KDE theme, which stands in for a missing plugin, takes the colours of the KDE session.
    if (name == QLatin1String("kde") && qEnvironmentVariableIntValue("KDE_SESSION_VERSION") >= 4)
        return true;
    return isPlatformThemeInstalled(name);
}

} // namespace kestrova::platform::desktop
