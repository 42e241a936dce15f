/*
 * Shows a frameless, see-through window that draws a rounded bubble with an arrow and places it
 * against an anchor rectangle in global coordinates. setContent adopts one content widget, and
 * layOutContent sizes the window around it: the content, plus the insets, plus one strip of
 * kArrowHeight. That strip sits above the content when the bubble hangs below the anchor, and
 * below it otherwise. showAt picks the screen, gets the side and left edge from placement, places
 * the arrow, and then shows the window. bubblePath is the one outline that both painting and the
 * window mask use, so the drawn edge and the clickable shape stay the same.
 */
#include "Popover.h"

#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

namespace kestrova {

// A transient popover is a Qt::Popup window, which Qt closes when the user clicks outside it. The
// other kind is a tool-tip window, which stays open until it is hidden.
Popover::Popover(Behavior behavior, QWidget *parent)
    : QWidget(parent, (behavior == Behavior::transient ? Qt::Popup : Qt::ToolTip) | Qt::FramelessWindowHint |
                          Qt::NoDropShadowWindowHint) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    // Closing only hides the popover, so the same object can be shown again.
    setAttribute(Qt::WA_DeleteOnClose, false);
}

void Popover::setContent(QWidget *content, const QMargins &insets) {
    // m_content is a QPointer, so content that was already destroyed reads as null here, and
    // deleting null does nothing.
    delete m_content;
    m_content = content;
    m_insets = insets;
    content->setParent(this);
    // Clicks pass through the content to the popover itself, which is where mouseReleaseEvent
    // emits clicked.
    content->setAttribute(Qt::WA_TransparentForMouseEvents);
    layOutContent();
}

QLabel *Popover::makeWrappingLabel(const QString &text, std::optional<int> maxWidth, const QMargins &insets) {
    auto *label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    const int natural = label->fontMetrics().boundingRect(QRect(0, 0, 100000, 100000), 0, text).width() + 1;
    // The insets count against maxWidth, and at least one pixel is kept. For example, maxWidth 300
    // with insets of 12 on each side gives a wrap width of 276; a text 150 wide stays 150, and a
    // text 500 wide becomes 276 and wraps.
    const int wrapWidth = maxWidth ? std::max(1, *maxWidth - insets.left() - insets.right()) : natural;
    label->setWordWrap(true);
    const int width = std::min(natural, wrapWidth);
    label->setFixedSize(width, label->heightForWidth(width));
    return label;
}

void Popover::layOutContent() {
    if (!m_content)
        return;
    // The content is never smaller than its own minimum size hint.
    const QSize content = m_content->size().expandedTo(m_content->minimumSizeHint());
    // When the bubble is below the anchor, the arrow is on top, so the content moves down by the
    // arrow's height.
    const int top = (m_isBelow ? kArrowHeight : 0) + m_insets.top();
    m_content->setGeometry(QRect(QPoint(m_insets.left(), top), content));
    setFixedSize(content.width() + m_insets.left() + m_insets.right(),
                 content.height() + m_insets.top() + m_insets.bottom() + kArrowHeight);
}

QRect Popover::placement(const QRect &anchor, const QSize &size, const QRect &screen, bool *isBelow) {
    // The bubble goes below when it fits under the anchor, or when it fits on neither side. For
    // example, on a screen running from 0 to 1079, an anchor spanning 980 to 1000 and a height of
    // 100 give 1101 > 1080 and 880 ≥ 0, so the bubble goes above, at y = 880.
    const bool below = anchor.bottom() + 1 + size.height() <= screen.bottom() + 1 ||
                       anchor.top() - size.height() < screen.top();
    if (isBelow)
        *isBelow = below;
    int x = anchor.center().x() - size.width() / 2;
    // The max keeps the upper bound from falling under the lower one, so a bubble wider than the
    // screen is pinned to its left edge. For example, on a screen 1920 wide, an anchor centred at
    // 1900 and a width of 200 give x = 1800, which is clamped to 1720.
    x = std::clamp(x, screen.left(), std::max(screen.left(), screen.right() + 1 - size.width()));
    const int y = below ? anchor.bottom() + 1 : anchor.top() - size.height();
    return {QPoint(x, y), size};
}

void Popover::showAt(const QRect &anchor) {
    QScreen *screen = QGuiApplication::screenAt(anchor.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    // Without any screen, the area is a very large square at the anchor, so it barely limits
    // placement.
    const QRect area =
        screen ? screen->availableGeometry() : QRect(anchor.topLeft(), QSize(1 << 15, 1 << 15));
    // The first layout gives the size that placement needs. placement may then change m_isBelow,
    // so the second layout moves the content to the matching side; the size is the same both
    // times.
    layOutContent();
    const QRect frame = placement(anchor, size(), area, &m_isBelow);
    layOutContent();
    // The arrow's position is relative to the bubble and kept at least kArrowWidth from either
    // edge, so its base stays clear of the rounded corners. With the example above: 1900 - 1720 =
    // 180, which is within [16, 184].
    m_arrowX = std::clamp(anchor.center().x() - frame.left(), kArrowWidth,
                          std::max(kArrowWidth, width() - kArrowWidth));
    move(frame.topLeft());
    // The resize already updated the mask, but that was before m_arrowX changed, so the mask is
    // cut again here.
    updateMask();
    show();
    raise();
    update();
}

QPainterPath Popover::bubblePath() const {
    // The body leaves out the arrow's strip. The half-pixel inset puts the one-pixel pen on pixel
    // centres.
    const QRectF body = QRectF(rect()).adjusted(0.5, (m_isBelow ? kArrowHeight : 0) + 0.5, -0.5,
                                                -(m_isBelow ? 0 : kArrowHeight) - 0.5);
    QPainterPath bubble;
    bubble.addRoundedRect(body, 8, 8);
    QPainterPath arrow;
    const qreal tipY = m_isBelow ? 0.5 : height() - 0.5;
    // The base reaches one pixel into the body, so the union joins the arrow to the bubble without
    // a seam.
    const qreal baseY = m_isBelow ? body.top() + 1 : body.bottom() - 1;
    arrow.moveTo(m_arrowX - kArrowWidth / 2.0, baseY);
    arrow.lineTo(m_arrowX, tipY);
    arrow.lineTo(m_arrowX + kArrowWidth / 2.0, baseY);
    arrow.closeSubpath();
    return bubble.united(arrow);
}

QColor Popover::frameColor(const QPalette &palette) {
    QColor color = palette.color(QPalette::WindowText);
    color.setAlphaF(0.35f);
    return color;
}

void Popover::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(frameColor(palette()), 1));
    painter.setBrush(palette().color(QPalette::Window));
    painter.drawPath(bubblePath());
}

void Popover::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    updateMask();
}

void Popover::updateMask() {
    // Without a compositing manager the see-through corners would show black: the window is cut to the
    // bubble instead.
    setMask(QRegion(bubblePath().toFillPolygon().toPolygon()));
}

void Popover::mouseReleaseEvent(QMouseEvent *event) {
    QWidget::mouseReleaseEvent(event);
    // A click counts only for the left button, and only when it is released inside the popover.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT clicked();
}

void Popover::hideEvent(QHideEvent *event) {
    QWidget::hideEvent(event);
    // This runs on every hide, whether the popover was hidden by a call or closed by Qt after an
    // outside click.
    Q_EMIT closed();
}

} // namespace kestrova
