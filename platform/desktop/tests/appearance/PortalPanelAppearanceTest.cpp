// The desktop's light or dark look read from a portal on a bus of the test's own, and, where no portal
// states one, from the theme files in a home of the test's own.
#include "platform/desktop/appearance/PortalPanelAppearance.h"

#include "platform/desktop/appearance/DesktopThemeLook.h"
#include "platform/testing/EventLoop.h"
#include "platform/testing/FakeSettingsPortal.h"
#include "platform/testing/PrivateSessionBus.h"
#include "platform/testing/TemporaryHome.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <gtest/gtest.h>

using kestrova::platform::SymbolImage;
using kestrova::platform::desktop::DesktopThemeLook;
using kestrova::platform::desktop::PortalPanelAppearance;
using kestrova::testing::processEventsUntil;

namespace {

class PortalPanelAppearanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(m_bus.address().isEmpty());
        m_desktop = QDBusConnection::connectToBus(m_bus.address(), QStringLiteral("portal"));
        m_application = QDBusConnection::connectToBus(m_bus.address(), QStringLiteral("application"));
        ASSERT_TRUE(m_desktop.isConnected() && m_application.isConnected());
    }
    void TearDown() override {
        QDBusConnection::disconnectFromBus(QStringLiteral("portal"));
        QDBusConnection::disconnectFromBus(QStringLiteral("application"));
    }
    // Replaces the file as settings programs do: a new file renamed over the old one.
    void writeConfig(const QString &name, const QByteArray &text) {
        const QString path = m_home.configHome() + QLatin1Char('/') + name;
        QDir().mkpath(QFileInfo(path).path());
        QSaveFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        ASSERT_TRUE(file.commit());
    }
    std::unique_ptr<DesktopThemeLook> themeLook() {
        return std::make_unique<DesktopThemeLook>(m_home.configHome(), /*readsInterfaceSettings=*/false);
    }
    void startPortal() { ASSERT_TRUE(m_portal.start(m_desktop)); }
    void announce(const QVariant &value,
                  const QString &settingNamespace = QStringLiteral("org.freedesktop.appearance")) {
        m_portal.announce(value, settingNamespace);
    }

    kestrova::testing::TemporaryHome m_home;
    kestrova::testing::PrivateSessionBus m_bus;
    QDBusConnection m_desktop{QString()};
    QDBusConnection m_application{QString()};
    kestrova::testing::FakeSettingsPortal m_portal;
};

} // namespace

TEST_F(PortalPanelAppearanceTest, FollowsThePortalsColourSchemeAndItsChanges) {
    startPortal();
    const auto appearance = PortalPanelAppearance::create(m_application, nullptr);
    int changes = 0;
    const auto subscription = appearance->observe([&] { ++changes; });
    ASSERT_TRUE(processEventsUntil(
        [&] { return appearance->preferredAppearance() == SymbolImage::Appearance::dark; }));
    EXPECT_EQ(appearance->appearance(), SymbolImage::Appearance::dark);
    EXPECT_EQ(changes, 1);

    announce(QVariant::fromValue(2u));
    ASSERT_TRUE(processEventsUntil(
        [&] { return appearance->preferredAppearance() == SymbolImage::Appearance::light; }));
    EXPECT_EQ(changes, 2);
    // Another namespace's setting, or a value of the wrong kind, says nothing about the look.
    announce(QVariant::fromValue(1u), QStringLiteral("org.gnome.desktop.interface"));
    announce(QVariant(QStringLiteral("dark")));
    announce(QVariant::fromValue(0u));
    // No preference: the palette decides again.
    ASSERT_TRUE(processEventsUntil([&] { return !appearance->preferredAppearance().has_value(); }));
    EXPECT_EQ(appearance->appearance(), kestrova::platform::PanelAppearance::paletteAppearance());
    EXPECT_EQ(changes, 3);
}

TEST_F(PortalPanelAppearanceTest, WithoutAPortalThePaletteDecides) {
    const auto appearance = PortalPanelAppearance::create(m_application, nullptr);
    // The read fails (no such service); the look stays the palette's.
    ASSERT_TRUE(processEventsUntil([&] { return appearance->hasReadPreference(); }));
    EXPECT_EQ(appearance->preferredAppearance(), std::nullopt);
    EXPECT_EQ(appearance->appearance(), kestrova::platform::PanelAppearance::paletteAppearance());
    // Values wrapped any number of times up to a bound are read; the scheme's meaning is fixed.
    EXPECT_EQ(PortalPanelAppearance::colorSchemeFromValue(
                  QVariant::fromValue(QDBusVariant(QVariant::fromValue(1u)))),
              1u);
    EXPECT_EQ(PortalPanelAppearance::colorSchemeFromValue(QVariant(QStringLiteral("1"))), std::nullopt);
    EXPECT_EQ(PortalPanelAppearance::appearanceForColorScheme(7), std::nullopt);
}

TEST_F(PortalPanelAppearanceTest, WhereNoPortalStatesALookTheDesktopsThemeTellsAndIsFollowed) {
    constexpr auto dark = SymbolImage::Appearance::dark;
    constexpr auto light = SymbolImage::Appearance::light;
    // No portal and no theme files: nothing is stated.
    {
        const auto appearance = PortalPanelAppearance::create(m_application, themeLook());
        ASSERT_TRUE(processEventsUntil([&] { return appearance->hasReadPreference(); }));
        EXPECT_EQ(appearance->preferredAppearance(), std::nullopt);
    }
    // GTK's settings file, as LXQt's and Xfce's settings write it; rewritten while running.
    writeConfig(QStringLiteral("gtk-3.0/settings.ini"),
                "[Settings]\ngtk-theme-name=Adwaita\ngtk-application-prefer-dark-theme=true\n");
    const auto appearance = PortalPanelAppearance::create(m_application, themeLook());
    int changes = 0;
    const auto subscription = appearance->observe([&] { ++changes; });
    EXPECT_EQ(appearance->preferredAppearance(), dark);
    writeConfig(QStringLiteral("gtk-3.0/settings.ini"),
                "[Settings]\ngtk-theme-name=Adwaita\ngtk-application-prefer-dark-theme=0\n");
    ASSERT_TRUE(processEventsUntil([&] { return appearance->preferredAppearance() == light; }));
    EXPECT_EQ(changes, 1);
    writeConfig(QStringLiteral("gtk-3.0/settings.ini"), "[Settings]\ngtk-theme-name=Yaru-dark\n");
    ASSERT_TRUE(processEventsUntil([&] { return appearance->preferredAppearance() == dark; }));

    // A portal that comes later and states light has the last word; its "no preference" gives the word
    // back to the theme.
    startPortal();
    announce(QVariant::fromValue(2u));
    ASSERT_TRUE(processEventsUntil([&] { return appearance->preferredAppearance() == light; }));
    announce(QVariant::fromValue(0u));
    ASSERT_TRUE(processEventsUntil([&] { return appearance->preferredAppearance() == dark; }));

    // KDE's colour scheme: the window colour counts before the scheme's name, and under KDE it counts
    // before GTK's file, which says light now.
    writeConfig(QStringLiteral("gtk-3.0/settings.ini"), "[Settings]\ngtk-theme-name=Breeze\n");
    writeConfig(QStringLiteral("kdeglobals"),
                "[General]\nColorScheme=Mine\n\n[Colors:Window]\nBackgroundNormal=35,38,41\n");
    const QByteArray desktop = qgetenv("XDG_CURRENT_DESKTOP");
    qputenv("XDG_CURRENT_DESKTOP", "KDE");
    EXPECT_EQ(themeLook()->appearance(), dark);
    qputenv("XDG_CURRENT_DESKTOP", "XFCE");
    EXPECT_EQ(themeLook()->appearance(), light);
    qputenv("XDG_CURRENT_DESKTOP", desktop);
    const QString kdeGlobals = m_home.configHome() + QStringLiteral("/kdeglobals");
    writeConfig(QStringLiteral("kdeglobals"), "[General]\nColorScheme=BreezeDark\n");
    EXPECT_EQ(DesktopThemeLook::lookOfKdeGlobals(kdeGlobals), dark);
    writeConfig(QStringLiteral("kdeglobals"), "[KDE]\nLookAndFeelPackage=org.kde.breeze.desktop\n");
    EXPECT_EQ(DesktopThemeLook::lookOfKdeGlobals(kdeGlobals), light);

    // Dark themes by name, including those that do not say "dark".
    for (const char *name : {"Adwaita-dark", "BlackMATE", "HighContrastInverse"})
        EXPECT_EQ(DesktopThemeLook::lookOfThemeName(QString::fromLatin1(name)), dark) << name;
    EXPECT_EQ(DesktopThemeLook::lookOfThemeName(QStringLiteral("Adwaita")), light);
    EXPECT_EQ(DesktopThemeLook::lookOfThemeName(QString()), std::nullopt);
}

#include "PortalPanelAppearanceTest.moc"
