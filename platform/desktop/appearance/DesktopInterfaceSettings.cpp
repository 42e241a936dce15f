// The desktop's interface settings in GSettings, through GIO.
#include "platform/desktop/appearance/DesktopThemeLook_p.h"

#include "platform/GioFunctions.h"
#include "platform/desktop/appearance/DesktopThemeLook.h"

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <array>

namespace kestrova::platform::desktop {

struct DesktopInterfaceSettings::Schema {
    GSettings *settings = nullptr;
    gulong handler = 0;
    bool hasColorScheme = false;
};

namespace {

// The schemas of the desktops that keep their theme there, each with the name a desktop gives itself in
// XDG_CURRENT_DESKTOP.
struct KnownSchema {
    const char *id;
    const char *desktop;
};
constexpr std::array<KnownSchema, 3> kSchemas{{
    {"org.gnome.desktop.interface", "GNOME"},
    {"org.mate.interface", "MATE"},
    {"org.cinnamon.desktop.interface", "X-Cinnamon"},
}};

void settingChanged(GSettings *, const gchar *, gpointer changed) {
    (*static_cast<std::function<void()> *>(changed))();
}

// The string the user stored under `key`; empty where they stored none (the default counts as none).
QString userString(GSettings *settings, const char *key) {
    GVariant *value = g_settings_get_user_value(settings, key);
    if (!value)
        return {};
    QString text;
    if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING))
        text = QString::fromUtf8(g_variant_get_string(value, nullptr));
    g_variant_unref(value);
    return text;
}

} // namespace

DesktopInterfaceSettings::DesktopInterfaceSettings(std::function<void()> changed)
    : m_changed(std::move(changed)) {
    GSettingsSchemaSource *source = g_settings_schema_source_get_default();
    if (!source)
        return;
    const QByteArray desktops = qgetenv("XDG_CURRENT_DESKTOP");
    std::vector<KnownSchema> order(kSchemas.begin(), kSchemas.end());
    // The running desktop's own settings say what its programs show; another desktop's are left-overs.
    std::stable_partition(order.begin(), order.end(), [&](const KnownSchema &known) {
        return desktops.split(':').contains(QByteArray(known.desktop));
    });
    for (const KnownSchema &known : order) {
        // g_settings_new aborts on a schema that is not installed, so look it up first.
        GSettingsSchema *schema = g_settings_schema_source_lookup(source, known.id, TRUE);
        if (!schema)
            continue;
        Schema entry;
        entry.hasColorScheme = g_settings_schema_has_key(schema, "color-scheme");
        const bool hasTheme = g_settings_schema_has_key(schema, "gtk-theme");
        if (entry.hasColorScheme || hasTheme) {
            entry.settings = g_settings_new_full(schema, nullptr, nullptr);
            entry.handler = g_signal_connect_data(entry.settings, "changed", G_CALLBACK(settingChanged),
                                                  &m_changed, nullptr, GConnectFlags(0));
            m_schemas.push_back(entry);
        }
        g_settings_schema_unref(schema);
    }
}

DesktopInterfaceSettings::~DesktopInterfaceSettings() {
    for (const Schema &schema : m_schemas) {
        g_signal_handler_disconnect(schema.settings, schema.handler);
        g_object_unref(schema.settings);
    }
}

std::optional<SymbolImage::Appearance> DesktopInterfaceSettings::appearance() const {
    for (const Schema &schema : m_schemas) {
        if (schema.hasColorScheme) {
            const QString scheme = userString(schema.settings, "color-scheme");
            if (scheme == QLatin1String("prefer-dark"))
                return SymbolImage::Appearance::dark;
            if (scheme == QLatin1String("prefer-light"))
                return SymbolImage::Appearance::light;
        }
        if (const auto look = DesktopThemeLook::lookOfThemeName(userString(schema.settings, "gtk-theme")))
            return look;
    }
    return std::nullopt;
}

} // namespace kestrova::platform::desktop
