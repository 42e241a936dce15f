/*
 * Translates between the stored key codes of shortcuts, the X key codes of this keyboard and the
 * text shown for them. The header's key list, expanded once into rows, pairs each stored code with
 * an evdev code; that evdev code plus 8 is the X key code. Hot-key chords, key events and
 * character lookups all go through these rows. Key text comes from fixed tables for keys that type
 * nothing readable, else from an xkbcommon keymap built anew for each lookup, either from the X11
 * display or from the layout given to setKeyboardLayout. description prefers the text a hot-key
 * backend assigned to a registered hot key over the one built here.
 */
#include "ShortkeelKeys.h"

#include "CarbonShortkeel.h"

#include <QGuiApplication>
#include <QKeySequence>
#include <QtGui/qguiapplication_platform.h>
#include <QTextBoundaryFinder>

#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <array>
#include <map>
#include <memory>
#include <vector>

namespace kestrova::Shortkeel {

namespace {

// X key codes sit 8 above evdev codes: the A key, evdev 30, is X key 38.
constexpr std::uint32_t kEvdevToX11 = 8;

struct KeyRow {
    std::int64_t code;
    std::uint32_t evdev;
};

// Built once, in the header's order; lookups scan it linearly, so the first row with a matching
// code wins.
const std::vector<KeyRow> &keyRows() {
#define KESTROVA_KEY_ROW(name, code, evdev) KeyRow{code, evdev},
    static const std::vector<KeyRow> rows{KESTROVA_SHORTKEEL_KEYS(KESTROVA_KEY_ROW)};
#undef KESTROVA_KEY_ROW
    return rows;
}

// Keys that type nothing readable show a symbol of their own, on every layout.
const std::map<std::int64_t, QString> &specialKeyTexts() {
    // Built once on first use; the function-key entries are added after the fixed ones.
    static const std::map<std::int64_t, QString> texts = [] {
        std::map<std::int64_t, QString> table{
            {Key::return_.rawValue, QStringLiteral("\u21A9")},
            {Key::delete_.rawValue, QStringLiteral("\u232B")},
            {Key::forwardDelete.rawValue, QStringLiteral("\u2326")},
            {Key::end.rawValue, QStringLiteral("\u2198")},
            {Key::escape.rawValue, QStringLiteral("\u238B")},
            {Key::help.rawValue, QStringLiteral("?\u20DD")},
            {Key::home.rawValue, QStringLiteral("\u2196")},
            {Key::space.rawValue, QStringLiteral("\u23B5")},
            {Key::tab.rawValue, QStringLiteral("\u21E5")},
            {Key::pageUp.rawValue, QStringLiteral("\u21DE")},
            {Key::pageDown.rawValue, QStringLiteral("\u21DF")},
            {Key::upArrow.rawValue, QStringLiteral("\u2191")},
            {Key::rightArrow.rawValue, QStringLiteral("\u2192")},
            {Key::downArrow.rawValue, QStringLiteral("\u2193")},
            {Key::leftArrow.rawValue, QStringLiteral("\u2190")},
        };
        const std::array functionKeys{Key::f1,  Key::f2,  Key::f3,  Key::f4,  Key::f5,  Key::f6,  Key::f7,
                                      Key::f8,  Key::f9,  Key::f10, Key::f11, Key::f12, Key::f13, Key::f14,
                                      Key::f15, Key::f16, Key::f17, Key::f18, Key::f19, Key::f20};
        // Index 0 is F1, so the texts run from "F1" to "F20".
        for (std::size_t index = 0; index < functionKeys.size(); ++index)
            table[functionKeys[index].rawValue] = QStringLiteral("F%1").arg(index + 1);
        return table;
    }();
    return texts;
}

// F1 to F20 as the function-key characters of menu key equivalents (U+F704 onwards).
const std::map<std::int64_t, QString> &functionKeyCharacters() {
    static const std::map<std::int64_t, QString> characters = [] {
        std::map<std::int64_t, QString> table;
        // Reuses the F texts above: "F5" gives 5 and so the character 0xF703 + 5, U+F708. The size
        // check skips a bare "F".
        for (const auto &[code, text] : specialKeyTexts()) {
            if (text.startsWith(QLatin1Char('F')) && text.size() > 1)
                table[code] = QString(QChar(static_cast<char16_t>(0xF703 + text.mid(1).toInt())));
        }
        return table;
    }();
    return characters;
}

struct KeymapDeleter {
    void operator()(xkb_keymap *keymap) const { xkb_keymap_unref(keymap); }
};
struct ContextDeleter {
    void operator()(xkb_context *context) const { xkb_context_unref(context); }
};

// Shared by every lookup; empty means no layout was chosen, and only setKeyboardLayout changes it.
QString &chosenLayout() {
    static QString layout;
    return layout;
}

// The current keymap: the display's own on X11 (asked afresh, so a layout switch shows), else the chosen
// layout's (by default "us").
std::unique_ptr<xkb_keymap, KeymapDeleter> currentKeymap(xkb_context *context) {
    // The display's keymap is tried only with no chosen layout and a running application on X11;
    // any failure on the way falls through to a named layout.
    if (chosenLayout().isEmpty() && qGuiApp) {
        if (auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()) {
            xcb_connection_t *connection = x11->connection();
            // No connection gives -1, which skips the display's keymap.
            const std::int32_t device = connection ? xkb_x11_get_core_keyboard_device_id(connection) : -1;
            if (device >= 0) {
                if (auto *keymap = xkb_x11_keymap_new_from_device(context, connection, device,
                                                                  XKB_KEYMAP_COMPILE_NO_FLAGS))
                    return std::unique_ptr<xkb_keymap, KeymapDeleter>(keymap);
            }
        }
    }
    // Rules "evdev", model "pc105", the layout, and empty variant and options. The result is null
    // when these do not compile, and callers check for that.
    const QByteArray layout = chosenLayout().isEmpty() ? QByteArrayLiteral("us") : chosenLayout().toUtf8();
    const xkb_rule_names names{"evdev", "pc105", layout.constData(), "", ""};
    return std::unique_ptr<xkb_keymap, KeymapDeleter>(
        xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS));
}

// The first layout of the keymap whose A key types a Latin letter: shortcuts are shown as typed there.
xkb_layout_index_t asciiCapableLayout(xkb_keymap *keymap) {
    // Evdev 30 is the key at the A position (row a of the key list), so this is X key 38.
    const xkb_keycode_t aKey = 30 + kEvdevToX11;
    for (xkb_layout_index_t layout = 0; layout < xkb_keymap_num_layouts(keymap); ++layout) {
        const xkb_keysym_t *syms = nullptr;
        // Level 0 of each layout. A keysym below 0x80 is taken as an ASCII character.
        if (xkb_keymap_key_get_syms_by_level(keymap, aKey, layout, 0, &syms) > 0 && syms[0] < 0x80)
            return layout;
    }
    // No layout qualifies: the first one is used.
    return 0;
}

} // namespace

std::optional<std::uint32_t> Key::x11KeyCode() const {
    for (const KeyRow &row : keyRows()) {
        if (row.code == rawValue)
            return row.evdev ? std::optional(row.evdev + kEvdevToX11) : std::nullopt;
    }
    return std::nullopt;
}

std::optional<Key> Key::fromX11KeyCode(std::uint32_t keyCode) {
    for (const KeyRow &row : keyRows()) {
        // The evdev check keeps X key 8 from matching Function's row.
        if (row.evdev && row.evdev + kEvdevToX11 == keyCode)
            return Key{row.code};
    }
    return std::nullopt;
}

Shortcut shortcut(Key key, platform::Modifiers modifiers) {
    return Shortcut{key.rawValue, carbonModifiers(modifiers)};
}

std::optional<Shortcut> shortcutOfX11Key(std::uint32_t keyCode, platform::Modifiers modifiers) {
    const auto key = Key::fromX11KeyCode(keyCode);
    return key ? std::optional(shortcut(*key, modifiers)) : std::nullopt;
}

std::optional<platform::desktop::HotKeyChord> hotKeyChord(const Shortcut &shortcut) {
    using platform::desktop::HotKeyChord;
    constexpr std::int64_t kCarbonBits = cmdKey | shiftKey | optionKey | controlKey;
    // Negative modifiers, or bits outside the four Carbon modifier bits, refuse the shortcut.
    if (shortcut.carbonModifiers < 0 || (shortcut.carbonModifiers & ~kCarbonBits) != 0)
        return std::nullopt;
    // Without Control, Option or Command the key would be taken from every program (a plain letter, Caps
    // Lock): only a function key may stand alone or with Shift.
    if ((shortcut.carbonModifiers & (cmdKey | optionKey | controlKey)) == 0 &&
        !isFunctionKey(shortcut.carbonKeyCode))
        return std::nullopt;
    // A stored code with no row, or Function, is refused here.
    const auto keyCode = key(shortcut).x11KeyCode();
    if (!keyCode)
        return std::nullopt;
    // Each Carbon bit sets one core mask, Command as Super and Option as Alt: Command+Shift gives
    // superMask | shiftMask.
    std::uint32_t mask = 0;
    if (shortcut.carbonModifiers & cmdKey)
        mask |= HotKeyChord::superMask;
    if (shortcut.carbonModifiers & shiftKey)
        mask |= HotKeyChord::shiftMask;
    if (shortcut.carbonModifiers & optionKey)
        mask |= HotKeyChord::altMask;
    if (shortcut.carbonModifiers & controlKey)
        mask |= HotKeyChord::controlMask;
    return HotKeyChord{*keyCode, mask};
}

std::optional<QString> keyToCharacter(std::int64_t keyCode) {
    // The symbol table is checked first, so these keys never need a keymap.
    if (const auto special = specialKeyTexts().find(keyCode); special != specialKeyTexts().end())
        return special->second;
    const auto x11KeyCode = Key{keyCode}.x11KeyCode();
    if (!x11KeyCode)
        return std::nullopt;
    // A fresh context and keymap for each call, so a layout switch shows at once; any failure
    // gives nothing.
    const std::unique_ptr<xkb_context, ContextDeleter> context(xkb_context_new(XKB_CONTEXT_NO_FLAGS));
    if (!context)
        return std::nullopt;
    const auto keymap = currentKeymap(context.get());
    if (!keymap)
        return std::nullopt;
    xkb_state *state = xkb_state_new(keymap.get());
    if (!state)
        return std::nullopt;
    // With Num Lock on, so that the keypad shows its digits.
    const xkb_mod_index_t numLock = xkb_keymap_mod_get_index(keymap.get(), XKB_MOD_NAME_NUM);
    // Only Num Lock is locked, with nothing depressed or latched, in the ASCII-capable layout.
    const xkb_mod_mask_t locked = numLock == XKB_MOD_INVALID ? 0 : (1u << numLock);
    xkb_state_update_mask(state, 0, 0, locked, 0, 0, asciiCapableLayout(keymap.get()));
    // Zero-filled, so a key that types nothing yields an empty string; output is limited to this
    // buffer.
    char text[16] = {};
    xkb_state_key_get_utf8(state, *x11KeyCode, text, sizeof text);
    // Released by hand; no return lies between its creation and here.
    xkb_state_unref(state);
    return QString::fromUtf8(text);
}

bool isFunctionKey(std::int64_t keyCode) {
    // The function keys are exactly the keys given a function-key character, which covers F1 to
    // F20.
    return functionKeyCharacters().contains(keyCode);
}

QString modifierSymbols(platform::Modifiers modifiers) {
    using platform::Modifier;
    // The desktop's names, in the order its menus write them ("Ctrl+Alt+Shift+Q"); Command is the key this
    // keyboard has in its place.
    QString names;
    // The order is fixed whatever the flags: Command with Shift gives "Super+Shift+".
    if (modifiers.testFlag(Modifier::command))
        names += QStringLiteral("Super+");
    if (modifiers.testFlag(Modifier::control))
        names += QStringLiteral("Ctrl+");
    if (modifiers.testFlag(Modifier::option))
        names += QStringLiteral("Alt+");
    if (modifiers.testFlag(Modifier::shift))
        names += QStringLiteral("Shift+");
    return names;
}

std::optional<QString> keyName(std::int64_t keyCode) {
    // Keys that type nothing readable by the names the desktop's menus give them ("Return", "PgUp").
    static const std::map<std::int64_t, int> namedKeys = [] {
        // Qt key values, so that QKeySequence can name them.
        std::map<std::int64_t, int> table{
            {Key::return_.rawValue, Qt::Key_Return},
            {Key::delete_.rawValue, Qt::Key_Backspace},
            {Key::forwardDelete.rawValue, Qt::Key_Delete},
            {Key::end.rawValue, Qt::Key_End},
            {Key::escape.rawValue, Qt::Key_Escape},
            {Key::help.rawValue, Qt::Key_Help},
            {Key::home.rawValue, Qt::Key_Home},
            {Key::space.rawValue, Qt::Key_Space},
            {Key::tab.rawValue, Qt::Key_Tab},
            {Key::pageUp.rawValue, Qt::Key_PageUp},
            {Key::pageDown.rawValue, Qt::Key_PageDown},
            {Key::upArrow.rawValue, Qt::Key_Up},
            {Key::rightArrow.rawValue, Qt::Key_Right},
            {Key::downArrow.rawValue, Qt::Key_Down},
            {Key::leftArrow.rawValue, Qt::Key_Left},
            {Key::keypadEnter.rawValue, Qt::Key_Enter},
            {Key::keypadClear.rawValue, Qt::Key_Clear},
            {Key::mute.rawValue, Qt::Key_VolumeMute},
            {Key::volumeUp.rawValue, Qt::Key_VolumeUp},
            {Key::volumeDown.rawValue, Qt::Key_VolumeDown},
        };
        for (const auto &[code, text] : specialKeyTexts()) {
            if (isFunctionKey(code))
                table[code] = Qt::Key_F1 + text.mid(1).toInt() - 1;
        }
        return table;
    }();
    if (const auto named = namedKeys.find(keyCode); named != namedKeys.end())
        return QKeySequence(named->second).toString(QKeySequence::NativeText);
    const auto character = keyToCharacter(keyCode);
    // Typed characters in capitals: "k" shows as "K".
    return character ? std::optional(character->toUpper()) : std::nullopt;
}

QString description(const Shortcut &shortcut) {
    // Where the desktop chose the keys (its shortcut portal), what it chose.
    if (const auto *backend = CarbonShortkeel::backend()) {
        // The first registered hot key with an equal shortcut whose id has a trigger assigned by
        // the backend wins; the id is narrowed to 32 bits for the backend.
        for (const auto &[id, hotKey] : CarbonShortkeel::hotKeys()) {
            if (hotKey->shortcut != shortcut)
                continue;
            if (const auto trigger = backend->assignedTrigger(static_cast<std::uint32_t>(id)))
                return *trigger;
        }
    }
    // The fallback: Control+Option with K on a US layout gives "Ctrl+Alt+K", and a key with no
    // name gives the replacement character.
    return modifierSymbols(modifiers(shortcut)) +
           keyName(shortcut.carbonKeyCode).value_or(QStringLiteral("\uFFFD"));
}

QString keyEquivalent(std::int64_t keyCode) {
    const QString character = keyToCharacter(keyCode).value_or(QString());
    // Counts grapheme clusters, so a character of several code units still counts as one.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, character);
    int count = 0;
    while (graphemes.toNextBoundary() != -1)
        ++count;
    // An empty text or a single grapheme is returned as it is.
    if (count < 2)
        return character;
    // Longer texts, such as the symbol table's "F5", become the function-key character for F1 to
    // F20; any other key gets an empty string.
    const auto function = functionKeyCharacters().find(keyCode);
    return function == functionKeyCharacters().end() ? QString() : function->second;
}

void setKeyboardLayout(const QString &layout) {
    // Takes effect on the next lookup, since each lookup builds its keymap anew.
    chosenLayout() = layout;
}

} // namespace kestrova::Shortkeel
