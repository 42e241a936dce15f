/*
 * Turns a Configuration value into the state of a push button: its text and accessible name, size
 * policy, a window-wide Escape or Return shortcut, flat drawing, title colour and font size.
 * update stores the value first, and both the click handler and every setting read that stored
 * copy, so each new value replaces the old one entirely. The two static helpers convert between
 * the key enum and its one-character raw text.
 */
#include "CocoaButton.h"

#include "foundation/app/KitHelpers.h"

#include <QShortcut>
#include <QTextDocumentFragment>

namespace kestrova {

std::optional<CocoaButton::KeyEquivalent> CocoaButton::keyEquivalentFromRawValue(const QString &rawValue) {
    // Only ESC and carriage return map to a key; "\n", for example, gives nothing.
    if (rawValue == QStringLiteral("\u001B"))
        return KeyEquivalent::escape;
    if (rawValue == QStringLiteral("\r"))
        return KeyEquivalent::return_;
    return std::nullopt;
}

QString CocoaButton::rawValue(KeyEquivalent key) {
    // Every key other than escape is Return, so this and keyEquivalentFromRawValue undo each other
    // for both keys.
    return key == KeyEquivalent::escape ? QStringLiteral("\u001B") : QStringLiteral("\r");
}

QColor CocoaButton::destructiveTitleColor(const QPalette &palette) {
    // The system red with its saturation brought down to 0.7 of itself.
    const QColor red = adjusting(QColor(255, 59, 48), 0, -0.3);
    // Dark buttons (lightness below 0.5) take the muted red as it is; light ones take darker(150),
    // which is two thirds of its brightness.
    return palette.color(QPalette::Button).lightnessF() < 0.5 ? red : red.darker(150);
}

CocoaButton::CocoaButton(QWidget *parent)
    : CocoaButton(Configuration(), parent) {}

CocoaButton::CocoaButton(Configuration configuration, QWidget *parent)
    : QPushButton(parent) {
    // A click runs the action of the value applied last.
    connect(this, &QPushButton::clicked, this, [this] {
        // The action is read when the click happens, so this single connection follows every later
        // update.
        if (m_configuration.action)
            m_configuration.action();
    });
    update(std::move(configuration));
}

void CocoaButton::update(Configuration configuration) {
    // Stored before anything else, so the click handler already sees the new action.
    m_configuration = std::move(configuration);
    const Configuration &value = m_configuration;

    // Rich text has no place in a push button: the attributed title is shown as its plain text, and its
    // colour is kept by not turning it red.
    const QString shown = value.attributedTitle
                              ? QTextDocumentFragment::fromHtml(*value.attributedTitle).toPlainText()
                              : value.title.value_or(QString());
    setText(shown);
    // The accessible name is the plain title when there is one, else the text shown.
    setAccessibleName(value.title.value_or(shown));

    // The height is always fixed; only a resizable button may stretch sideways.
    setSizePolicy(value.isResizable ? QSizePolicy::Preferred : QSizePolicy::Fixed, QSizePolicy::Fixed);

    // The previous shortcut and default state are cleared on every update, so a changed or removed
    // key leaves nothing behind.
    delete m_keyShortcut;
    m_keyShortcut = nullptr;
    setDefault(false);
    if (value.keyEquivalent) {
        const bool isReturn = *value.keyEquivalent == KeyEquivalent::return_;
        setDefault(isReturn);
        m_keyShortcut = new QShortcut(QKeySequence(isReturn ? Qt::Key_Return : Qt::Key_Escape), this);
        // WindowShortcut makes the key work anywhere in the button's window, not only when the
        // button has focus.
        m_keyShortcut->setContext(Qt::WindowShortcut);
        connect(m_keyShortcut, &QShortcut::activated, this, [this] {
            // A disabled or hidden button ignores its key; animateClick shows the press and emits
            // clicked, which runs the action.
            if (isEnabled() && isVisible())
                animateClick();
        });
    }

    setFlat(value.bezelStyle == BezelStyle::borderless || value.bezelStyle == BezelStyle::inline_);

    QPalette palette = this->palette();
    // Anything but a destructive plain title goes back to the default palette's text colour, so an
    // earlier red does not linger.
    palette.setColor(QPalette::ButtonText, value.hasDestructiveAction && !value.attributedTitle
                                               ? destructiveTitleColor()
                                               : QPalette().color(QPalette::ButtonText));
    setPalette(palette);

    if (value.controlSize) {
        // Indexed by ControlSize order; e.g. a 10 pt default font becomes 8.5 pt for small.
        static constexpr double kScale[] = {0.75, 0.85, 1.0, 1.15};
        QFont font = this->font();
        // Scaled from the application's default font rather than the current one, so repeated
        // updates do not compound.
        font.setPointSizeF(QFont().pointSizeF() * kScale[int(*value.controlSize)]);
        setFont(font);
    }
}

} // namespace kestrova
