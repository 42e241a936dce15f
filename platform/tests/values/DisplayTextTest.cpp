// Names, titles and values that someone else wrote, as every row, tip, window and alert shows them.
#include "platform/values/DisplayText.h"

#include <QTextDocument>

#include <gtest/gtest.h>

using kestrova::platform::displayText;
using kestrova::platform::kLongestDisplayText;
using kestrova::platform::toolTipText;

namespace {

const QString kLeft = QStringLiteral("\u27E6");
const QString kRight = QStringLiteral("\u27E7");

QString marked(const char *name) {
    return kLeft + QLatin1String(name) + kRight;
}

} // namespace

TEST(DisplayTextTest, ControlsAndLineBreaksBecomeMarksOnOneLine) {
    const std::pair<QString, QString> cases[] = {
        // Ordinary text of either direction, emoji included, is left alone.
        {QStringLiteral("Invoices 2026"), QStringLiteral("Invoices 2026")},
        {QStringLiteral("notes \u05D0\u05D1.txt \U0001F600"),
         QStringLiteral("notes \u05D0\u05D1.txt \U0001F600")},
        // A name that would read "invoiceexe.png" shows what it is.
        {QStringLiteral("invoice\u202Egnp.exe"),
         QStringLiteral("invoice") + marked("RLO") + QStringLiteral("gnp.exe")},
        {QStringLiteral("a\u2066b\u2069"),
         QStringLiteral("a") + marked("LRI") + QStringLiteral("b") + marked("PDI")},
        // Every way of breaking a line, each once.
        {QStringLiteral("one\ntwo"), QStringLiteral("one") + marked("LF") + QStringLiteral("two")},
        {QStringLiteral("one\r\ntwo"), QStringLiteral("one") + marked("CRLF") + QStringLiteral("two")},
        {QStringLiteral("one\rtwo\n"),
         QStringLiteral("one") + marked("CR") + QStringLiteral("two") + marked("LF")},
        {QStringLiteral("a\u2028b\u2029c\u0085d"), QStringLiteral("a") + marked("LS") + QStringLiteral("b") +
                                                       marked("PS") + QStringLiteral("c") + marked("NEL") +
                                                       QStringLiteral("d")},
        // A tab would split a menu row into a title and a shortcut.
        {QStringLiteral("col\tumn"), QStringLiteral("col") + marked("TAB") + QStringLiteral("umn")},
        {QStringLiteral("bell\x07\x1b"), QStringLiteral("bell") + marked("U+0007") + marked("U+001B")},
        // A blank name is a row that can be told apart.
        {QStringLiteral("   "), QStringLiteral("\u2423\u2423\u2423")},
        {QStringLiteral(" \t"), QStringLiteral(" ") + marked("TAB")},
        {QString(), QString()},
    };
    for (const auto &[text, shown] : cases) {
        EXPECT_EQ(displayText(text), shown) << qPrintable(text);
        // Shown text shown again is unchanged: presenters may make sure of what callers already did.
        EXPECT_EQ(displayText(shown), shown) << qPrintable(text);
    }
}

TEST(DisplayTextTest, AHugeTextIsCutWithoutSplittingACharacter) {
    const QString megabyte(1 << 20, QLatin1Char('x'));
    const QString shown = displayText(megabyte);
    EXPECT_EQ(shown.size(), kLongestDisplayText);
    EXPECT_TRUE(shown.endsWith(QStringLiteral("…")));
    EXPECT_EQ(displayText(shown), shown);

    // Marks never make it longer either, and line breaks never survive the cut.
    const QString breaks = displayText(QString(100000, QLatin1Char('\n')));
    EXPECT_LE(breaks.size(), kLongestDisplayText);
    EXPECT_FALSE(breaks.contains(QLatin1Char('\n')));

    // Emoji are two units each: the cut falls between two of them, never inside one.
    QString faces;
    for (int index = 0; index < 200; ++index)
        faces += QStringLiteral("\U0001F600");
    const QString cut = displayText(faces);
    EXPECT_LE(cut.size(), kLongestDisplayText);
    EXPECT_TRUE(cut.chopped(1).endsWith(QStringLiteral("\U0001F600")));
    EXPECT_TRUE(cut.isValidUtf16());
}

TEST(DisplayTextTest, ATipShowsMarkupAsWrittenAndLoadsNothing) {
    for (const QString &text :
         {QStringLiteral("<img width=60000 height=60000 src=x>big"),
          QStringLiteral("<img src=\"/dev/zero\">"), QStringLiteral("<b>bold</b> & <i>"),
          QStringLiteral("a < b > c"), QStringLiteral("Plain")}) {
        const QString tip = toolTipText(text);
        QTextDocument document;
        document.setHtml(tip);
        EXPECT_EQ(document.toPlainText(), text) << qPrintable(tip);
        EXPECT_FALSE(tip.contains(QStringLiteral("<img"))) << qPrintable(tip);
        EXPECT_TRUE(Qt::mightBeRichText(tip)) << "left to Qt's guess: " << qPrintable(tip);
    }
    EXPECT_TRUE(toolTipText(QString()).isEmpty());
}
