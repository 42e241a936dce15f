#include "UserInteractionPausableWindow.h"

#include "WindowShortcuts_p.h"

#include "platform/desktop/input/DesktopKeyboardState.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSet>
#include <QWindow>

namespace kestrova {
namespace {

// Input that acts on a window: pressing, releasing and dragging with any button, keys, the wheel, the
// tablet, touch and gestures. A shortcut is matched before its key is delivered, so that is held off too.
const QSet<QEvent::Type> &droppedTypes() {
    static const QSet<QEvent::Type> types = {
        QEvent::MouseButtonPress,
        QEvent::MouseButtonRelease,
        QEvent::MouseButtonDblClick,
        QEvent::MouseMove,
        QEvent::KeyPress,
        QEvent::KeyRelease,
        QEvent::ShortcutOverride,
        QEvent::Wheel,
        QEvent::TabletMove,
        QEvent::TabletPress,
        QEvent::TabletRelease,
        QEvent::NativeGesture,
        QEvent::Gesture,
        QEvent::GestureOverride,
        QEvent::TouchBegin,
        QEvent::TouchUpdate,
        QEvent::TouchEnd,
        QEvent::TouchCancel,
        QEvent::ContextMenu,
    };
    return types;
}

} // namespace

UserInteractionPausableWindow::UserInteractionPausableWindow(QWidget *parent)
    : QMainWindow(parent) {
    installWindowShortcuts(this);
}

UserInteractionPausableWindow::~UserInteractionPausableWindow() {
    if (!m_isUserInteractionEnabled)
        qApp->removeEventFilter(this);
}

void UserInteractionPausableWindow::setUserInteractionEnabled(bool enabled) {
    if (enabled == m_isUserInteractionEnabled)
        return;
    m_isUserInteractionEnabled = enabled;
    // Input reaches the window's widgets without passing through the window itself, and a shortcut's key
    // goes to the focused widget first; only the application sees all of it. It watches only while paused.
    if (enabled)
        qApp->removeEventFilter(this);
    else
        qApp->installEventFilter(this);
}

bool UserInteractionPausableWindow::dropsWhilePaused(const QEvent &event) {
    if (!droppedTypes().contains(event.type()))
        return false;
    switch (event.type()) {
    case QEvent::MouseMove:
        // A drag, not a move.
        return static_cast<const QMouseEvent &>(event).buttons() != Qt::NoButton;
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
        return !platform::desktop::isModifierKey(static_cast<const QKeyEvent &>(event).key());
    default:
        return true;
    }
}

QMenu *UserInteractionPausableWindow::createPopupMenu() {
    return nullptr;
}

bool UserInteractionPausableWindow::eventFilter(QObject *watched, QEvent *event) {
    if (m_isUserInteractionEnabled || !dropsWhilePaused(*event) || !belongsToThisWindow(watched))
        return QMainWindow::eventFilter(watched, event);
    // An accepted override keeps the shortcut map from acting on the key, which is then dropped as a press.
    if (event->type() == QEvent::ShortcutOverride)
        event->accept();
    return true;
}

bool UserInteractionPausableWindow::belongsToThisWindow(QObject *object) const {
    if (auto *widget = qobject_cast<QWidget *>(object))
        return widget->window() == this;
    if (auto *window = qobject_cast<QWindow *>(object))
        return window == windowHandle();
    return false;
}

} // namespace kestrova
