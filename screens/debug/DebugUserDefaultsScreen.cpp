/*
 * Lists every key and value of one user defaults suite in a two-column tree under a single
 * non-selectable section row, and lets the user delete selected keys or clear the suite. Changes
 * to the suite arrive as notifications, which are forwarded to the main thread and coalesced by
 * scheduleReload into one queued reload. reload rebuilds the whole tree from a fresh dump. Each
 * row keeps its raw key in Qt::UserRole, which deletion reads back.
 */
#include "DebugUserDefaultsScreen.h"

#include "DebugMoreMenu.h"
#include "foundation/app/DefaultsDebugDump.h"
#include "platform/defaults/UserDefaults.h"
#include "screens/support/SupportActions.h"
#include "platform/values/DisplayText.h"

#include <QFontDatabase>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QKeyEvent>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace kestrova {

DebugUserDefaultsScreen::DebugUserDefaultsScreen(std::shared_ptr<platform::UserDefaults> suite,
                                                 QWidget *parent)
    : QWidget(parent)
    , m_suite(std::move(suite))
    , m_list(new QTreeWidget(this)) {
    setObjectName(QStringLiteral("userDefaultsScreen"));
    auto *column = new QVBoxLayout(this);
    auto *header = new QHBoxLayout;
    header->addWidget(debugPageTitle(QStringLiteral("User Defaults"), this));
    header->addStretch();
    // The dump is recomputed each time the menu opens, just to find whether it has any entries.
    header->addWidget(new DebugMoreMenu([this] { return !DefaultsDebugDump::debugDump(*m_suite).empty(); },
                                        [this] {
                                            copyTextToPasteboard(DefaultsDebugDump::formattedKeyValueLines(
                                                DefaultsDebugDump::debugDump(*m_suite)));
                                        },
                                        [this] { m_suite->removeAll(); }, this));
    column->addLayout(header);

    m_list->setColumnCount(2);
    m_list->setHeaderLabels({QStringLiteral("Key"), QStringLiteral("Value")});
    m_list->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setWordWrap(true);
    m_list->setUniformRowHeights(false);
    column->addWidget(m_list);
    m_list->installEventFilter(this);

    // Settings may change on any thread (another process's write is picked up by a watcher): the list is
    // rebuilt once on the main thread for any number of changes.
    QPointer<DebugUserDefaultsScreen> self(this);
    m_observer = platform::NotificationCenter::defaultCenter().addObserver(
        QString::fromLatin1(platform::UserDefaults::kDidChangeNotification), m_suite.get(),
        [self](const platform::Notification &) {
            QMetaObject::invokeMethod(
                qApp,
                [self] {
                    // self is null once the screen is gone, so a call queued before its
                    // destruction does nothing.
                    if (self)
                        self->scheduleReload();
                },
                Qt::QueuedConnection);
        });
    reload();
}

DebugUserDefaultsScreen::~DebugUserDefaultsScreen() {
    platform::NotificationCenter::defaultCenter().removeObserver(m_observer);
}

bool DebugUserDefaultsScreen::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // The key is consumed, so the list's own key handling never sees it.
        if (key == Qt::Key_Delete || key == Qt::Key_Backspace) {
            deleteSelectedRows();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void DebugUserDefaultsScreen::scheduleReload() {
    // Any number of changes before the queued call runs yield one reload; the flag drops just
    // before reloading, so a change during the reload queues another.
    if (m_isReloadScheduled)
        return;
    m_isReloadScheduled = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_isReloadScheduled = false;
            reload();
        },
        Qt::QueuedConnection);
}

void DebugUserDefaultsScreen::reload() {
    m_list->clear();
    auto *section = new QTreeWidgetItem(m_list, {QStringLiteral("Standard")});
    // The section row is enabled but not selectable and stores no key, so it is never deleted.
    section->setFlags(Qt::ItemIsEnabled);
    QFont bold = m_list->font();
    bold.setBold(true);
    section->setFont(0, bold);
    const QFont monospaced = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    for (const auto &[key, value] : DefaultsDebugDump::debugDump(*m_suite)) {
        QString shown = DefaultsDebugDump::description(value);
        // A description longer than kShownValueLength is cut to that many characters, followed by
        // the full length.
        if (shown.size() > kShownValueLength)
            shown = shown.left(kShownValueLength) +
                    QStringLiteral("… (%1 characters; Copy gives the whole value)").arg(shown.size());
        // A key from a hand-edited file may hold anything; Delete and Copy use the key itself.
        auto *row = new QTreeWidgetItem(section, {platform::displayText(key), shown});
        row->setData(0, Qt::UserRole, key);
        row->setFont(0, bold);
        row->setFont(1, monospaced);
        row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    }
    section->setExpanded(true);
}

void DebugUserDefaultsScreen::deleteSelectedRows() {
    QStringList keys;
    // Keys are gathered before any removal, so nothing is removed while the selected items are
    // being read; rows without a stored key, such as the section row, are skipped.
    for (const QTreeWidgetItem *row : m_list->selectedItems()) {
        const QString key = row->data(0, Qt::UserRole).toString();
        if (!key.isEmpty())
            keys << key;
    }
    for (const QString &key : keys)
        m_suite->removeObject(key);
}

} // namespace kestrova
