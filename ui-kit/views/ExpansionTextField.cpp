/*
 * Shows one line of plain text, cut off with an ellipsis on the right when it is wider than the
 * label, and offers the whole text as a tooltip only then. The full text is kept apart from the
 * label's own text and is fitted again whenever the text, the size or the font changes. Its size
 * hint asks for the full text's width, while its minimum width is zero.
 */
#include "ExpansionTextField.h"
#include "platform/values/DisplayText.h"

#include <QEvent>
#include <QFontMetrics>

namespace kestrova {

ExpansionTextField::ExpansionTextField(const QString &text, QWidget *parent)
    : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    // Wide enough for the whole text when there is room, as narrow as it is given otherwise.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setFullText(text);
}

void ExpansionTextField::setFullText(const QString &text) {
    m_fullText = text;
    // The size hint depends on the full text, so layouts must measure again.
    updateGeometry();
    updateShownText();
}

bool ExpansionTextField::isTruncated() const {
    // The text's pixel width against the width inside the margins.
    return fontMetrics().horizontalAdvance(m_fullText) > contentsRect().width();
}

QSize ExpansionTextField::minimumSizeHint() const {
    // A zero width lets a layout squeeze it down to nothing.
    return {0, QLabel::minimumSizeHint().height()};
}

QSize ExpansionTextField::sizeHint() const {
    const QMargins margins = contentsMargins();
    return {fontMetrics().horizontalAdvance(m_fullText) + margins.left() + margins.right(),
            QLabel::sizeHint().height()};
}

void ExpansionTextField::resizeEvent(QResizeEvent *event) {
    QLabel::resizeEvent(event);
    updateShownText();
}

void ExpansionTextField::changeEvent(QEvent *event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        updateShownText();
}

void ExpansionTextField::updateShownText() {
    const bool truncated = isTruncated();
    // elidedText swaps the tail for an ellipsis so the result fits the content width.
    setText(truncated ? fontMetrics().elidedText(m_fullText, Qt::ElideRight, contentsRect().width())
                      : m_fullText);
    setToolTip(truncated ? platform::toolTipText(m_fullText) : QString());
}

} // namespace kestrova
