/*
 * Builds a locked QToolBar from a map of actions, added in the order of the identifiers. Actions
 * without a parent become children of this object. The toolbar itself is deleted here only if no
 * window has taken it.
 */
#include "StaticToolbar.h"

#include <QAction>
#include <QToolBar>

namespace kestrova {

StaticToolbar::StaticToolbar(QHash<QString, QAction *> toolbarItems, QStringList toolbarItemIdentifiers,
                             QObject *parent)
    : QObject(parent)
    , m_toolbarItems(std::move(toolbarItems))
    , m_toolbarItemIdentifiers(std::move(toolbarItemIdentifiers))
    , m_toolbar(new QToolBar) {
    m_toolbar->setMovable(false);
    m_toolbar->setFloatable(false);
    // The toolbar's show/hide entry is disabled, so it cannot be hidden from a menu.
    m_toolbar->toggleViewAction()->setEnabled(false);
    for (QAction *action : std::as_const(m_toolbarItems)) {
        if (action && !action->parent())
            action->setParent(this);
    }
    for (const QString &identifier : std::as_const(m_toolbarItemIdentifiers)) {
        // An identifier with no action behind it is skipped.
        if (QAction *action = item(identifier))
            m_toolbar->addAction(action);
    }
}

StaticToolbar::~StaticToolbar() {
    // A toolbar no window took is this object's.
    if (m_toolbar && !m_toolbar->parent())
        delete m_toolbar;
}

} // namespace kestrova
