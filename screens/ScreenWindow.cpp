#include "ScreenWindow.h"

#include "screens/WindowPlacement.h"

#include "platform/desktop/tray/ActivationToken.h"
#include "ui-kit/utilities/MenuText.h"
#include "ui-kit/windows/SwiftUIWindowForMenuBarApp.h"
#include "ui-kit/windows/WindowHelpers.h"

#include <QCursor>
#include <QGuiApplication>
#include <QLayout>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>

namespace kestrova::ScreenWindow {
namespace {

constexpr int kLongestTitle = 200;

// Raises and activates the window as soon as it is exposed: a request made before the window manager
// has mapped it is dropped.
class ActivateWhenExposed : public QObject {
public:
    explicit ActivateWhenExposed(QWidget *window)
        : QObject(window)
        , m_window(window) {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched == m_window && (event->type() == QEvent::Expose || event->type() == QEvent::Show) &&
            m_window->windowHandle() && m_window->windowHandle()->isExposed()) {
            m_window->raise();
            m_window->activateWindow();
            deleteLater();
        }
        return false;
    }

private:
    QPointer<QWidget> m_window;
};

// Holds a window's content at the size it asks for, up to the room the screen's work area leaves inside the
// window's frame; past that the content scrolls. So a window grows with its text and stays whole on a small
// screen. Its own frame, bars and focus stay out of the way of the content's.
class FittingScrollArea : public QScrollArea {
public:
    FittingScrollArea(QWidget *content, QWidget *window) {
        setFrameShape(QFrame::NoFrame);
        setFocusPolicy(Qt::NoFocus);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setWidgetResizable(true);
        setWidget(content);
        content->installEventFilter(this);
        window->installEventFilter(this);
    }

    QSize sizeHint() const override {
        const QWidget *content = widget();
        QSize wanted = content->sizeHint()
                           .expandedTo(content->minimumSizeHint())
                           .expandedTo(content->minimumSize())
                           .boundedTo(content->maximumSize());
        // Text that wraps takes the lines it needs at the width it gets.
        if (content->hasHeightForWidth())
            wanted.setHeight(std::max(content->minimumHeight(), content->heightForWidth(wanted.width())));
        const QSize room = roomOnScreen();
        m_sizedFor = room;
        if (!room.isValid())
            return wanted;
        if (wanted.height() > room.height())
            wanted.rwidth() += verticalScrollBar()->sizeHint().width();
        return wanted.boundedTo(room);
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        // The content shows or hides rows: the window follows its new size.
        if (watched == widget() && event->type() == QEvent::LayoutRequest)
            updateGeometry();
        // The window manager's frame became known (the window moves inside it), or the window went to
        // another screen: the room may have changed.
        if (watched == window() && event->type() == QEvent::Move && roomOnScreen() != m_sizedFor)
            updateGeometry();
        return QScrollArea::eventFilter(watched, event);
    }

private:
    QSize roomOnScreen() const {
        const QWidget *frameOwner = window();
        const QScreen *screen = frameOwner->screen();
        if (!screen)
            return {};
        QMargins frame = kLikelyWindowFrame;
        if (const QWindow *handle = frameOwner->windowHandle();
            handle && handle->isVisible() && !handle->frameMargins().isNull())
            frame = handle->frameMargins();
        return screen->availableGeometry().marginsRemoved(frame).size();
    }

    // The room the last size asked for was fitted to.
    mutable QSize m_sizedFor;
};

// Keeps a shown window inside the work area of its screen as it changes size (it grows downwards from where
// it was placed, and once more when the frame the window manager gave it is known) and as it is placed (a
// window manager may put the window, rather than its frame, where the frame was asked for).
class KeepsInsideWorkArea : public QObject {
public:
    explicit KeepsInsideWorkArea(QWidget *window)
        : QObject(window)
        , m_window(window) {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched != m_window || (event->type() != QEvent::Resize && event->type() != QEvent::Move) ||
            !m_window->isVisible() || !m_window->screen())
            return false;
        // Until the window manager's frame is known, the window is where it was placed, frame included; moved
        // now, the window itself would go where its frame should be, its title bar above the screen. It is
        // kept inside once the frame is known (the window manager moves it into its frame as it does).
        if (const QWindow *handle = m_window->windowHandle(); !handle || handle->frameMargins().isNull())
            return false;
        const QRect area = m_window->screen()->availableGeometry();
        const QRect frame = m_window->frameGeometry();
        if (area.contains(frame))
            return false;
        QPoint topLeft = frame.topLeft();
        topLeft.setX(std::max(area.left(), std::min(topLeft.x(), area.right() + 1 - frame.width())));
        topLeft.setY(std::max(area.top(), std::min(topLeft.y(), area.bottom() + 1 - frame.height())));
        m_window->move(topLeft);
        return false;
    }

private:
    QWidget *m_window;
};

} // namespace

SwiftUIWindowForMenuBarApp *make(QWidget *content, const QString &title) {
    auto *window = new SwiftUIWindowForMenuBarApp();
    window->shouldCloseOnEscapePress = true;
    window->setWindowTitle(titleText(title));
    window->setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowCloseButtonHint);
    setWindowLevel(window, WindowLevel::floating);
    auto *layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    // The window takes the size its content asks for, as far as the screen has room, and changes with it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(new FittingScrollArea(content, window));
    new KeepsInsideWorkArea(window);
    return window;
}

void present(QWidget *window) {
    if (!window->isVisible()) {
        // Sized for the screen it opens on.
        if (QScreen *screen = screenUnderPointer())
            window->setScreen(screen);
        window->adjustSize();
        centerOnScreen(window);
    }
    // The focus the desktop granted for the click or menu choice that asked for this window.
    platform::desktop::ActivationToken::spendOnNextActivation(QGuiApplication::platformName());
    if (!window->windowHandle() || !window->windowHandle()->isExposed())
        new ActivateWhenExposed(window);
    bringToFront(window);
}

QString titleText(const QString &text) {
    QString line = text;
    for (QChar &character : line) {
        if (character.category() == QChar::Other_Control)
            character = u' ';
    }
    return truncated(kLongestTitle, TruncationPosition::tail, QStringLiteral("…"), line);
}

} // namespace kestrova::ScreenWindow
