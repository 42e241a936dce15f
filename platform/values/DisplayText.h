#pragma once

#include <QString>

namespace kestrova::platform {

// The most UTF-16 units of someone else's text that is shown: more than any name a file system allows
// (255 bytes), far less than a title in a hand-edited settings file can hold. A row or a tip that measured
// a megabyte of text would hold the program for seconds.
inline constexpr qsizetype kLongestDisplayText = 256;

// Text we did not write (a name on disk, a title from the settings, a value another program sent), made
// safe to show on one line, whatever it holds:
// - each character that reorders the text around it (the embeddings, overrides and isolates, the marks
//   U+200E, U+200F and U+061C) becomes a visible mark naming it, such as "⟦RLO⟧", so that "invoice",
//   U+202E, "gnp.exe" reads "invoice⟦RLO⟧gnp.exe" and its true extension shows;
// - line breaks (LF, CR, CR LF, NEL, U+2028, U+2029, vertical tab, form feed) and the other control
//   characters, tab included, become marks too ("⟦LF⟧", "⟦CRLF⟧", "⟦TAB⟧", "⟦U+001B⟧"), so that the text
//   stays on its one row and a tab never splits a menu row into title and shortcut;
// - text made only of spaces shows each space as "␣", so that its row is not blank;
// - past kLongestDisplayText units it is cut (never inside a character) and ends with "…".
// Any other text comes back as it is. Only for showing: paths, copies, look-ups and fields being edited
// keep the real text. Widgets still show the result as plain text: this does not escape markup.
QString displayText(const QString &text);

// A tool tip that shows `text` exactly as written. Qt reads a tip as rich text when it guesses that it is
// (anything that looks like a tag) and then loads every image it names, a FIFO or /dev/zero included: a
// tip that holds text we did not write is given as rich text that holds that text escaped. Empty stays
// empty (no tip).
QString toolTipText(const QString &text);

} // namespace kestrova::platform
