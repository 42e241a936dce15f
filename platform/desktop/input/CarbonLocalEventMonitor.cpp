/*
 * Watches every event the application dispatches through one event filter, maps each event to a
 * monitor event kind, and offers the kinds asked for to a callback that can swallow them. start
 * installs the filter once, and stop, which the destructor also calls, removes it and drops any
 * pending press. Key presses are decided ahead: a ShortcutOverride is offered first,
 * m_offeredPress keeps its verdict, and the KeyPress that follows takes that verdict without being
 * offered again. eventTypeSpecs turns a set of kinds into class and number pairs in table order.
 */
#include "platform/desktop/input/CarbonLocalEventMonitor.h"

#include "platform/desktop/input/DesktopKeyboardState.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>

namespace kestrova::platform::desktop {

namespace {

struct TypeEntry {
    CarbonLocalEventMonitor::EventType type;
    CarbonLocalEventMonitor::EventTypeSpec spec;
};

constexpr quint32 kKeyboard = CarbonLocalEventMonitor::kKeyboardEventClass;
constexpr quint32 kMouse = CarbonLocalEventMonitor::kMouseEventClass;
using Type = CarbonLocalEventMonitor::EventType;

// The table's order is the order in which eventTypeSpecs returns its specs.
constexpr TypeEntry kTypeTable[] = {
    {Type::keyDown, {kKeyboard, 1}},       {Type::keyRepeat, {kKeyboard, 2}},
    {Type::keyUp, {kKeyboard, 3}},         {Type::keyModifiersChanged, {kKeyboard, 4}},
    {Type::mouseDown, {kMouse, 1}},        {Type::mouseUp, {kMouse, 2}},
    {Type::mouseMoved, {kMouse, 5}},       {Type::mouseDragged, {kMouse, 6}},
    {Type::mouseEntered, {kMouse, 8}},     {Type::mouseExited, {kMouse, 9}},
    {Type::mouseWheelMoved, {kMouse, 10}}, {Type::mouseScroll, {kMouse, 11}},
};

} // namespace

CarbonLocalEventMonitor::CarbonLocalEventMonitor(std::set<EventType> events, bool useGlobalEventDispatcher,
                                                 Callback callback, QObject *parent)
    : QObject(parent)
    , m_events(std::move(events))
    , m_useGlobalEventDispatcher(useGlobalEventDispatcher)
    , m_callback(std::move(callback)) {}

CarbonLocalEventMonitor::~CarbonLocalEventMonitor() {
    stop();
}

CarbonLocalEventMonitor &CarbonLocalEventMonitor::start() {
    // A second start would otherwise leave the first handler behind for good.
    if (m_isInstalled || m_events.empty() || !QCoreApplication::instance())
        return *this;
    QCoreApplication::instance()->installEventFilter(this);
    m_isInstalled = true;
    return *this;
}

void CarbonLocalEventMonitor::stop() {
    if (!m_isInstalled)
        return;
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
    m_isInstalled = false;
    // Dropped so that a press matching an override offered before the stop is not swallowed after
    // a restart.
    m_offeredPress.forget();
}

std::vector<CarbonLocalEventMonitor::EventTypeSpec>
CarbonLocalEventMonitor::eventTypeSpecs(const std::set<EventType> &events) {
    std::vector<EventTypeSpec> specs;
    for (const TypeEntry &entry : kTypeTable) {
        // Kinds missing from the table add nothing. For example, {mouseDown, keyUp} yields keyUp's
        // spec and then mouseDown's, in table order.
        if (events.contains(entry.type))
            specs.push_back(entry.spec);
    }
    return specs;
}

std::optional<CarbonLocalEventMonitor::EventType> CarbonLocalEventMonitor::eventTypeOf(const QEvent &event) {
    switch (event.type()) {
    // A ShortcutOverride comes before the press of the same key, so it is classed just as that
    // press would be.
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress: {
        const auto &key = static_cast<const QKeyEvent &>(event);
        if (isModifierKey(key.key()))
            return EventType::keyModifiersChanged;
        return key.isAutoRepeat() ? EventType::keyRepeat : EventType::keyDown;
    }
    case QEvent::KeyRelease: {
        const auto &key = static_cast<const QKeyEvent &>(event);
        if (isModifierKey(key.key()))
            return EventType::keyModifiersChanged;
        // Auto-repeat sends a release before each repeated press: only the last release is a key up.
        return key.isAutoRepeat() ? std::nullopt : std::optional(EventType::keyUp);
    }
    case QEvent::MouseButtonPress:
    // A double click counts as another press.
    case QEvent::MouseButtonDblClick:
        return EventType::mouseDown;
    case QEvent::MouseButtonRelease:
        return EventType::mouseUp;
    case QEvent::MouseMove:
        // A move with any button held counts as a drag.
        return static_cast<const QMouseEvent &>(event).buttons() ? EventType::mouseDragged
                                                                 : EventType::mouseMoved;
    case QEvent::Enter:
        return EventType::mouseEntered;
    case QEvent::Leave:
        return EventType::mouseExited;
    case QEvent::Wheel:
        // No event maps to mouseScroll: eventFilter lets a wheel event stand for it.
        return EventType::mouseWheelMoved;
    default:
        return std::nullopt;
    }
}

bool CarbonLocalEventMonitor::eventFilter(QObject *watched, QEvent *event) {
    const auto type = eventTypeOf(*event);
    // Events with no monitor kind pass through untouched.
    if (!type)
        return false;
    // A wheel event stands for both wheel kinds.
    const bool wanted = m_events.contains(*type) ||
                        (*type == EventType::mouseWheelMoved && m_events.contains(EventType::mouseScroll));
    if (!wanted || !m_callback)
        return false;
    // Worked out before the press branch because that branch also depends on whether this receiver
    // is the place of offering.
    const bool offerHere = m_delivery.shouldOffer(watched, event);

    if (event->type() == QEvent::KeyPress && m_offeredPress.isPending(*static_cast<QKeyEvent *>(event))) {
        // The press of an offered override takes its answer wherever it arrives first (the widget window
        // included, which then never hands it on), and is offered no more.
        if (m_offeredPress.wasConsumed()) {
            m_offeredPress.forget();
            return true;
        }
        // The override was not swallowed, so the press goes through. It stops counting as pending
        // once it reaches a receiver where events are offered.
        if (offerHere)
            m_offeredPress.forget();
        return false;
    }
    if (!offerHere)
        return false;
    if (event->type() != QEvent::ShortcutOverride)
        return offer(watched, event);

    // The callback may destroy the monitor, and the QPointer keeps the verdict from being written
    // into a freed object.
    const QPointer<CarbonLocalEventMonitor> self(this);
    const bool consumed = offer(watched, event);
    if (self)
        m_offeredPress.offered(*static_cast<QKeyEvent *>(event), consumed);
    if (!consumed)
        return false;
    // Accepted, the override keeps shortcuts from running and the press comes to the receiver next.
    event->accept();
    return true;
}

bool CarbonLocalEventMonitor::offer(QObject *watched, QEvent *event) {
    // The callback may stop or free the monitor; the answer still stands.
    const Callback callback = m_callback;
    return callback(watched, event);
}

} // namespace kestrova::platform::desktop
