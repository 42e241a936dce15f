/*
 * Checks the key table against the conversions built on it: between key codes and X11 key codes,
 * from shortcuts to desktop hot-key chords and modifier sets, and from shortcuts to the text shown
 * for them. The fixture sets the "us" layout before each test and clears it after, because both
 * the descriptions and the typed characters depend on the layout. The first test walks every entry
 * of the key list and then pins a few exact codes. The second test reads shortcuts on the US
 * layout and then switches to French, where a dead key and a moved letter show the layout taking
 * effect.
 */
#include "integration/ShortkeelKeys.h"

#include <QKeySequence>

#include <gtest/gtest.h>

#include <set>

using namespace kestrova;
using namespace kestrova::Shortkeel;
using platform::Modifier;

namespace {

class ShortkeelKeysTest : public ::testing::Test {
protected:
    void SetUp() override { setKeyboardLayout(QStringLiteral("us")); }
    // Clearing the layout after each test keeps the French layout set in the second test from
    // carrying into the next one.
    void TearDown() override { setKeyboardLayout({}); }
};

} // namespace

TEST_F(ShortkeelKeysTest, EveryKeySitsAtItsOwnPlaceOnThisKeyboard) {
    std::set<std::int64_t> codes;
    std::set<std::uint32_t> x11Codes;
    int keys = 0;
// KESTROVA_SHORTKEEL_KEYS expands this once for each key, passing its name, code and evdev value;
// evdev goes unused here. Each expansion counts the key and records its code. If the key has an
// X11 code, it checks that the X11 code maps back to that same key.
#define KESTROVA_CHECK_KEY(name, code, evdev)                                                                \
    ++keys;                                                                                                  \
    codes.insert(code);                                                                                      \
    if (const auto x11 = Key::name.x11KeyCode()) {                                                           \
        x11Codes.insert(*x11);                                                                               \
        EXPECT_EQ(Key::fromX11KeyCode(*x11), Key::name) << #name;                                            \
    }
    KESTROVA_SHORTKEEL_KEYS(KESTROVA_CHECK_KEY)
#undef KESTROVA_CHECK_KEY
    EXPECT_EQ(keys, 113);
    // A set as large as the key count means that no two keys share a code.
    EXPECT_EQ(codes.size(), 113u);
    // Only Function has no key here.
    EXPECT_EQ(x11Codes.size(), 112u);
    EXPECT_EQ(Key::function.x11KeyCode(), std::nullopt);
    EXPECT_EQ(Key::k.x11KeyCode(), 45u);
    EXPECT_EQ(Key::escape.x11KeyCode(), 9u);
    EXPECT_EQ(Key::f13.x11KeyCode(), 191u);
    EXPECT_EQ(Key::mute.x11KeyCode(), 121u);
    EXPECT_EQ(Key::help.x11KeyCode(), 118u);
    // X11 code 0 belongs to no key.
    EXPECT_EQ(Key::fromX11KeyCode(0), std::nullopt);

    // Command is bit 256 and Shift is 512, so their mask is 768; X11 code 45 comes back as key
    // code 40, the code of K.
    EXPECT_EQ(shortcutOfX11Key(45, Modifier::command | Modifier::shift), (Shortcut{40, 768}));
    using Chord = platform::desktop::HotKeyChord;
    // Command becomes the Super mask and Shift the Shift mask, and key code 40 goes back to X11
    // code 45.
    EXPECT_EQ(hotKeyChord(Shortcut{40, 768}), (Chord{45, Chord::superMask | Chord::shiftMask}));
    // Option (2048) becomes Alt and Control (4096) becomes Control; key code 0 is X11 code 38.
    EXPECT_EQ(hotKeyChord(Shortcut{0, 2048 | 4096}), (Chord{38, Chord::altMask | Chord::controlMask}));
    // Bit 1 lies outside the four modifier bits, and it prevents a chord, while modifiers() below
    // drops it.
    EXPECT_EQ(hotKeyChord(Shortcut{0, 256 | 1}), std::nullopt);
    // A key code that no key has gives no chord either.
    EXPECT_EQ(hotKeyChord(Shortcut{-1, 256}), std::nullopt);
    EXPECT_EQ(modifiers(Shortcut{0, 256 | 512 | 2048 | 4096 | 1}),
              Modifier::command | Modifier::shift | Modifier::option | Modifier::control);
}

TEST_F(ShortkeelKeysTest, DescriptionsAndKeyEquivalentsOnTheUsLayout) {
    // As the desktop writes combinations, and as the menus do.
    EXPECT_EQ(description(Shortcut{40, 768}), QStringLiteral("Super+Shift+K"));
    // Control is written before Alt whatever order the modifiers are given in.
    EXPECT_EQ(description(shortcut(Key::k, Modifier::control | Modifier::option)),
              QStringLiteral("Ctrl+Alt+K"));
    EXPECT_EQ(description(shortcut(Key::space, Modifier::control | Modifier::option)),
              QStringLiteral("Ctrl+Alt+Space"));
    EXPECT_EQ(description(shortcut(Key::f5, Modifier::command)), QStringLiteral("Super+F5"));
    EXPECT_EQ(description(shortcut(Key::a, Modifier::command | Modifier::option)),
              QStringLiteral("Super+Alt+A"));
    // This one is compared with Qt's own native text for the same keys, so the order and names
    // follow Qt's.
    EXPECT_EQ(description(shortcut(Key::q, Modifier::control | Modifier::option | Modifier::shift)),
              QKeySequence(Qt::CTRL | Qt::ALT | Qt::SHIFT | Qt::Key_Q).toString(QKeySequence::NativeText));
    // Keys that type nothing readable, or a control character, by their names.
    EXPECT_EQ(description(shortcut(Key::pageUp, Modifier::control)), QStringLiteral("Ctrl+PgUp"));
    // The delete_ key is named Backspace, and the keypad's Enter is named like the main one.
    EXPECT_EQ(description(shortcut(Key::delete_, Modifier::option)), QStringLiteral("Alt+Backspace"));
    EXPECT_EQ(description(shortcut(Key::keypadEnter, Modifier::control)), QStringLiteral("Ctrl+Enter"));
    EXPECT_EQ(description(shortcut(Key::comma, Modifier::control)), QStringLiteral("Ctrl+,"));
    // keyEquivalent gives the character a menu uses for the key, in lower case for letters.
    EXPECT_EQ(keyEquivalent(Key::a.rawValue), QStringLiteral("a"));
    // A keypad digit types the same character as the digit on the main row.
    EXPECT_EQ(keyToCharacter(Key::keypad1.rawValue), keyToCharacter(Key::one.rawValue));
    EXPECT_EQ(keyToCharacter(Key::one.rawValue), QStringLiteral("1"));
    EXPECT_EQ(description(Shortcut{Key::f13.rawValue, 0}), QStringLiteral("F13"));
    // F13 has no printable character, so its equivalent is a single private-use character.
    EXPECT_EQ(keyEquivalent(Key::f13.rawValue), QString(QChar(0xF710)));
    EXPECT_EQ(keyEquivalent(Key::return_.rawValue), QStringLiteral("\u21A9"));
    EXPECT_EQ(keyEquivalent(Key::help.rawValue), QStringLiteral("?\u20DD"));
    // A key this keyboard has not, and a made-up code.
    EXPECT_EQ(description(Shortcut{Key::function.rawValue, 512}), QStringLiteral("Shift+\uFFFD"));
    // An unknown code gives an empty string, not a placeholder.
    EXPECT_EQ(keyEquivalent(999), QString());

    // A dead key types nothing by itself: the modifiers alone show.
    setKeyboardLayout(QStringLiteral("fr"));
    // On the French layout this place holds a dead key, which types nothing by itself.
    EXPECT_EQ(keyToCharacter(Key::leftBracket.rawValue), QString());
    EXPECT_EQ(description(shortcut(Key::leftBracket, Modifier::control)), QStringLiteral("Ctrl+"));
    // The French layout types "a" at the place of the Q key.
    EXPECT_EQ(keyToCharacter(Key::q.rawValue), QStringLiteral("a"));
}
