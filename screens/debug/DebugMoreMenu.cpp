/*
 * Builds the More tool button whose menu offers Copy and Clear through callbacks supplied by the
 * page, plus a helper that makes a page's bold title label.
 */
#include "DebugMoreMenu.h"

#include <QIcon>
#include <QLabel>
#include <QMenu>

namespace kestrova {

DebugMoreMenu::DebugMoreMenu(std::function<bool()> hasContent, std::function<void()> copy,
                             std::function<void()> clear, QWidget *parent)
    : QToolButton(parent) {
    setObjectName(QStringLiteral("more"));
    setText(QStringLiteral("More"));
    // Falls back to a second theme icon when the first is missing from the theme.
    setIcon(QIcon::fromTheme(QStringLiteral("view-more-symbolic"),
                             QIcon::fromTheme(QStringLiteral("open-menu-symbolic"))));
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setPopupMode(QToolButton::InstantPopup);
    auto *menu = new QMenu(this);
    QAction *copyAction = menu->addAction(QStringLiteral("Copy"), this, std::move(copy));
    menu->addSeparator();
    QAction *clearAction = menu->addAction(QStringLiteral("Clear"), this, std::move(clear));
    // hasContent runs each time the menu is about to open, so both actions follow the page's
    // current content and always share one enabled state.
    connect(menu, &QMenu::aboutToShow, this, [hasContent = std::move(hasContent), copyAction, clearAction] {
        const bool enabled = hasContent();
        copyAction->setEnabled(enabled);
        clearAction->setEnabled(enabled);
    });
    setMenu(menu);
}

QLabel *debugPageTitle(const QString &title, QWidget *parent) {
    auto *label = new QLabel(title, parent);
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setBold(true);
    // Scaled from the label's own font, so a 10 pt font becomes 13 pt.
    font.setPointSizeF(font.pointSizeF() * 1.3);
    label->setFont(font);
    return label;
}

} // namespace kestrova
