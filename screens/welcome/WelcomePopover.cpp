/*
 * Shows a greeting bubble beside an anchor rectangle after a delay, and lets the caller await its
 * end. showAt waits the scaled delay, builds a self-deleting tool-tip widget, places it on the
 * anchor's screen with placement, arms a close timer, shows it and awaits finished. Every way the
 * bubble closes (a click, the timer, application quit) passes through closeEvent, which emits
 * finished, so the awaiting coroutine always resumes once the bubble is gone.
 */
#include "WelcomePopover.h"

#include "foundation/app/KvApp.h"
#include "ui-kit/windows/WindowHelpers.h"

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>
#include <QGuiApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace kestrova {
namespace {

// Scales a duration by the window animation time scale and truncates to whole milliseconds; at a
// scale of 0.5, 1000 ms becomes 500.
std::chrono::milliseconds scaled(std::chrono::milliseconds duration) {
    return std::chrono::milliseconds(qint64(double(duration.count()) * windowAnimationTimeScale()));
}

constexpr int kGap = 6;

} // namespace

WelcomePopover::WelcomePopover(const QString &text)
    : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("welcomePopover"));
    // A closed bubble deletes itself, which is why showAt holds it only through a QPointer.
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_TranslucentBackground);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(15, 15, 15, 15);
    auto *label = new QLabel(text, this);
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 1.15);
    label->setFont(font);
    layout->addWidget(label);
    // Sizes the widget to its label now, so showAt can read size() for placement before the bubble
    // is shown.
    adjustSize();
    // Whoever waits for the greeting to end hears of it before the application ends.
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, &QWidget::close);
}

QPoint WelcomePopover::placement(const QRect &anchor, const QSize &size, const QRect &screen) {
    // Below an anchor in the upper half of the screen, else above; centred on it. Example: anchor
    // at (100, 10), 40×20, on a 1920×1080 screen, bubble 200×50: centre (119, 19) is above the
    // screen centre, so x = 119 − 100 = 19 and y = 29 + 1 + 6 = 36, both within the clamps.
    const bool below = anchor.center().y() < screen.center().y();
    QPoint topLeft(anchor.center().x() - size.width() / 2,
                   below ? anchor.bottom() + 1 + kGap : anchor.top() - kGap - size.height());
    // right() and bottom() are the last pixel, hence the + 1; the max keeps clamp's low bound at
    // or below its high bound, pinning a bubble wider or taller than the screen to its left or top
    // edge.
    topLeft.setX(
        std::clamp(topLeft.x(), screen.left(), std::max(screen.left(), screen.right() + 1 - size.width())));
    topLeft.setY(
        std::clamp(topLeft.y(), screen.top(), std::max(screen.top(), screen.bottom() + 1 - size.height())));
    return topLeft;
}

QCoro::Task<> WelcomePopover::showAt(QRect anchor) {
    if (!co_await pauseWhileAlive(QCoreApplication::instance(), scaled(kDelay)))
        co_return;

    QPointer<WelcomePopover> popover = new WelcomePopover(QStringLiteral("Hello, I'm ") + KvApp::name());
    QScreen *screen = QGuiApplication::screenAt(anchor.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen)
        popover->move(placement(anchor, popover->size(), screen->geometry()));
    // The timer is tied to the widget; the QPointer check also covers a bubble already closed and
    // deleted.
    QTimer::singleShot(scaled(kLifetime), popover.data(), [popover] {
        if (popover)
            popover->close();
    });
    popover->show();
    co_await qCoro(popover.data(), &WelcomePopover::finished);
}

void WelcomePopover::mousePressEvent(QMouseEvent *) {
    close();
}

void WelcomePopover::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath bubble;
    // The half-pixel inset puts the one-pixel antialiased outline on pixel centres so the widget's
    // edge does not clip it.
    bubble.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    painter.fillPath(bubble, palette().toolTipBase());
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawPath(bubble);
}

void WelcomePopover::closeEvent(QCloseEvent *event) {
    QWidget::closeEvent(event);
    Q_EMIT finished();
}

} // namespace kestrova
