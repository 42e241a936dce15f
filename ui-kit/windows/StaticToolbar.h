#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QToolBar>

class QAction;

namespace kestrova {

// A toolbar of a fixed set of items, in a fixed order, that the user cannot rearrange, move or detach. An
// identifier without an item takes no place.
class StaticToolbar final : public QObject {
    Q_OBJECT
public:
    // Takes the items that have no parent.
    StaticToolbar(QHash<QString, QAction *> toolbarItems, QStringList toolbarItemIdentifiers,
                  QObject *parent = nullptr);
    ~StaticToolbar() override;

    // For a window to add; the window that takes it owns it.
    QToolBar *toolbar() const { return m_toolbar; }

    const QStringList &defaultItemIdentifiers() const { return m_toolbarItemIdentifiers; }
    const QStringList &allowedItemIdentifiers() const { return m_toolbarItemIdentifiers; }
    // The item stored under `identifier`, or null.
    QAction *item(const QString &identifier) const { return m_toolbarItems.value(identifier); }

private:
    QHash<QString, QAction *> m_toolbarItems;
    QStringList m_toolbarItemIdentifiers;
    QPointer<QToolBar> m_toolbar;
};

} // namespace kestrova
