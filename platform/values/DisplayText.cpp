#include "DisplayText.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace kestrova::platform {

namespace {

// The abbreviation Unicode gives each control that changes the direction of text or breaks the line.
const char *controlName(char16_t character) {
    switch (character) {
    case u'\t':
        return "TAB";
    case u'\n':
        return "LF";
    case 0x000B:
        return "VT";
    case 0x000C:
        return "FF";
    case u'\r':
        return "CR";
    case 0x0085:
        return "NEL";
    case 0x061C:
        return "ALM";
    case 0x200E:
        return "LRM";
    case 0x200F:
        return "RLM";
    case 0x2028:
        return "LS";
    case 0x2029:
        return "PS";
    case 0x202A:
        return "LRE";
    case 0x202B:
        return "RLE";
    case 0x202C:
        return "PDF";
    case 0x202D:
        return "LRO";
    case 0x202E:
        return "RLO";
    case 0x2066:
        return "LRI";
    case 0x2067:
        return "RLI";
    case 0x2068:
        return "FSI";
    case 0x2069:
        return "PDI";
    default:
        return nullptr;
    }
}

bool isOtherControl(char16_t character) {
    return character < 0x20 || (character >= 0x7F && character < 0xA0);
}

bool needsMark(char16_t character) {
    // Most text is passed over with one or two comparisons a character: every control lies below U+00A0 or
    // at or above U+061C.
    if (character < 0xA0)
        return isOtherControl(character);
    return character >= 0x061C && controlName(character);
}

QString mark(const QString &name) {
    return QStringLiteral("\u27E6%1\u27E7").arg(name);
}

// The first `length` units of `text` or fewer, so that no character (grapheme cluster) is split.
QString cutAtCharacter(const QString &text, qsizetype length) {
    // Whether a character ends at `length` depends on the units before it and the one after.
    const QString start = text.left(length + 1);
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, start);
    characters.setPosition(length);
    const qsizetype end = characters.isAtBoundary() ? length : characters.toPreviousBoundary();
    return text.left(end > 0 ? end : length);
}

bool isBlank(const QString &text) {
    return !text.isEmpty() &&
           std::all_of(text.begin(), text.end(), [](QChar character) { return character.isSpace(); });
}

QString withMarks(const QString &text) {
    qsizetype first = 0;
    while (first < text.size() && !needsMark(text.at(first).unicode()))
        ++first;
    if (first == text.size()) {
        if (!isBlank(text))
            return text;
        QString shown = text;
        for (QChar &character : shown)
            character = QChar(0x2423);
        return shown;
    }
    QString shown = text.left(first);
    for (qsizetype index = first; index < text.size(); ++index) {
        const char16_t character = text.at(index).unicode();
        if (character == u'\r' && index + 1 < text.size() && text.at(index + 1) == u'\n') {
            shown += mark(QStringLiteral("CRLF"));
            ++index;
        } else if (const char *name = controlName(character)) {
            shown += mark(QLatin1String(name));
        } else if (isOtherControl(character)) {
            shown += mark(QStringLiteral("U+%1").arg(uint(character), 4, 16, QLatin1Char('0')).toUpper());
        } else {
            shown += QChar(character);
        }
    }
    return shown;
}

} // namespace

QString displayText(const QString &text) {
    // Marks are made for no more than is shown: a megabyte of text costs no more than a name. Showing it
    // again changes nothing, so a presenter may make sure of text a caller already made safe.
    const bool isLong = text.size() > kLongestDisplayText;
    const QString shown = withMarks(isLong ? cutAtCharacter(text, kLongestDisplayText) : text);
    if (!isLong && shown.size() <= kLongestDisplayText)
        return shown;
    return cutAtCharacter(shown, kLongestDisplayText - 1) + QStringLiteral("…");
}

QString toolTipText(const QString &text) {
    if (text.isEmpty())
        return text;
    // Laid out as a plain tip is: its own line breaks and spaces kept, no wrapping of its own.
    return QStringLiteral("<div style=\"white-space:pre\">%1</div>").arg(text.toHtmlEscaped());
}

} // namespace kestrova::platform
