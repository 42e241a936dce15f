/*
 * Shows the in-app log store as a list that a timer refreshes only while the page is visible.
 * DebugLogModel keeps its own snapshot of the store's lines and resets itself only when a fresh
 * read differs. The screen drives refresh from showing the page, from the timer and from the More
 * menu's Clear, and stops the timer on hide.
 */
#include "DebugLogScreen.h"

#include "DebugMoreMenu.h"
#include "foundation/app/Log.h"
#include "screens/support/SupportActions.h"
#include "platform/values/DisplayText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QVBoxLayout>

namespace kestrova {

DebugLogModel::DebugLogModel(InAppLogStore &store, QObject *parent)
    : QAbstractListModel(parent)
    , m_store(store) {}

// A flat list: any valid parent has no children, so only the root reports rows.
int DebugLogModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(m_entries.size());
}

QVariant DebugLogModel::data(const QModelIndex &index, int role) const {
    // Rows come from the snapshot, not the store, so a store cleared between refreshes still
    // answers with the lines the view was last given.
    if (!index.isValid() || index.row() >= m_entries.size())
        return {};
    // Log lines name files and folders.
    if (role == Qt::DisplayRole)
        return m_entries.at(index.row()).trimmed();
    if (role == Qt::ToolTipRole)
        return platform::toolTipText(m_entries.at(index.row()).trimmed());
    return {};
}

void DebugLogModel::refresh() {
    QStringList snapshot = m_store.entries();
    // An unchanged store leaves the model alone, so a timer tick that finds nothing new keeps the
    // selection and scroll position that a reset would lose.
    if (snapshot == m_entries)
        return;
    beginResetModel();
    m_entries = std::move(snapshot);
    endResetModel();
}

DebugLogScreen::DebugLogScreen(InAppLogStore &store, QWidget *parent)
    : QWidget(parent)
    , m_store(store)
    , m_model(new DebugLogModel(store, this))
    , m_list(new QListView(this)) {
    setObjectName(QStringLiteral("logsScreen"));
    auto *column = new QVBoxLayout(this);
    auto *header = new QHBoxLayout;
    header->addWidget(debugPageTitle(QStringLiteral("Logs"), this));
    header->addStretch();
    header->addWidget(new DebugMoreMenu([this] { return !m_store.entries().isEmpty(); },
                                        [this] { copyTextToPasteboard(copiedText()); },
                                        [this] {
                                            // Refreshing here makes cleared lines vanish at once
                                            // instead of on the next tick.
                                            m_store.removeAll();
                                            m_model->refresh();
                                        },
                                        this));
    column->addLayout(header);
    m_list->setModel(m_model);
    m_list->setUniformItemSizes(true);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setWordWrap(false);
    m_list->setSpacing(2);
    column->addWidget(m_list);
    m_timer.setInterval(kRefreshInterval);
    connect(&m_timer, &QTimer::timeout, m_model, &DebugLogModel::refresh);
}

// Copy takes every line in the store, read now, not just the rows on screen or the selection.
QString DebugLogScreen::copiedText() const {
    return m_store.entries().join(QLatin1Char('\n'));
}

void DebugLogScreen::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // Refreshes before starting the timer so a page shown again doesn't show lines up to one
    // interval old.
    m_model->refresh();
    m_timer.start();
}

void DebugLogScreen::hideEvent(QHideEvent *event) {
    QWidget::hideEvent(event);
    // A hidden page wakes nobody up.
    m_timer.stop();
}

} // namespace kestrova
