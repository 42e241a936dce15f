/*
 * Binds a closure to a QAction's triggered signal or a button's clicked signal through a named
 * child object, and hands the closure the last mouse-button or key event that one application-wide
 * filter saw. onAction first deletes any trampoline already on the control, which also drops its
 * connection, then makes the new one and connects it. When the signal fires, handleAction reads
 * the recorded event, and it runs nothing if no event has been seen yet.
 */
#include "platform/desktop/input/ActionTrampoline.h"

#include <QAbstractButton>
#include <QAction>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <QMouseEvent>

namespace kestrova::platform::desktop {

Q_LOGGING_CATEGORY(lcTrampoline, "kestrova.platform.desktop", QtInfoMsg)

namespace {

// The object name that replaceTrampoline searches for among a control's direct children to find
// the trampoline it replaces.
constexpr const char *kTrampolineName = "kestrovaActionTrampoline";

// Notes every mouse button and key event the application receives.
class CurrentEventRecorder : public QObject {
public:
    // Holds only the latest press or release and is never cleared. Key events carry no button and
    // a default position.
    std::optional<InputEvent> event;

protected:
    bool eventFilter(QObject *watched, QEvent *received) override {
        switch (received->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease: {
            const auto *mouse = static_cast<QMouseEvent *>(received);
            event = InputEvent{received->type(), mouse->button(), mouse->modifiers(),
                               mouse->globalPosition().toPoint()};
            break;
        }
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            event = InputEvent{
                received->type(), Qt::NoButton, static_cast<QKeyEvent *>(received)->modifiers(), {}};
            break;
        default:
            break;
        }
        // The filter only watches: the base implementation returns false, so every event still
        // reaches its receiver.
        return QObject::eventFilter(watched, received);
    }
};

CurrentEventRecorder *recorder() {
    // Made once, on the first call. It is parented to the application and filters its events only
    // if an application exists at that moment.
    static CurrentEventRecorder *instance = [] {
        auto *created = new CurrentEventRecorder;
        if (QCoreApplication::instance()) {
            created->setParent(QCoreApplication::instance());
            QCoreApplication::instance()->installEventFilter(created);
        }
        return created;
    }();
    return instance;
}

ActionTrampoline *replaceTrampoline(QObject *target, ActionTrampoline::Action closure) {
    // One action per control: the previous trampoline goes, with its connection.
    delete target->findChild<ActionTrampoline *>(QLatin1StringView(kTrampolineName),
                                                 Qt::FindDirectChildrenOnly);
    // Installs the recorder before the first action can fire. On a button click, the filter sees
    // the release before the button emits clicked, so that release is the event recorded.
    recorder();
    return new ActionTrampoline(std::move(closure), target);
}

} // namespace

std::optional<InputEvent> currentEvent() {
    return recorder()->event;
}

ActionTrampoline::ActionTrampoline(Action action, QObject *target)
    : QObject(target)
    , m_action(std::move(action)) {
    setObjectName(QLatin1StringView(kTrampolineName));
}

void ActionTrampoline::handleAction() {
    const std::optional<InputEvent> event = currentEvent();
    // This is the case, for example, when the action is triggered from code before the user has
    // pressed any key or mouse button.
    if (!event) {
        qCWarning(lcTrampoline) << "An action fired without any input event; it was not run.";
        return;
    }
    // The action may give the control a new action, which frees this trampoline.
    const Action action = m_action;
    // An empty closure is skipped.
    if (action)
        action(*event);
}

ActionTrampoline *onAction(QAction *action, ActionTrampoline::Action closure) {
    ActionTrampoline *trampoline = replaceTrampoline(action, std::move(closure));
    // The trampoline is a child of the action, so the connection ends when either object is
    // deleted.
    QObject::connect(action, &QAction::triggered, trampoline, &ActionTrampoline::handleAction);
    return trampoline;
}

ActionTrampoline *onAction(QAbstractButton *button, ActionTrampoline::Action closure) {
    ActionTrampoline *trampoline = replaceTrampoline(button, std::move(closure));
    QObject::connect(button, &QAbstractButton::clicked, trampoline, &ActionTrampoline::handleAction);
    return trampoline;
}

} // namespace kestrova::platform::desktop
