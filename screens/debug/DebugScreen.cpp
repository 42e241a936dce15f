/*
 * Assembles the debug window: a sidebar list beside a stack of pages, with the sidebar's current
 * row selecting the page of the same index. The dashboard page holds two buttons that call support
 * actions. The other pages are the user defaults, log and logging settings screens, each given the
 * shared store or suite it shows.
 */
#include "DebugScreen.h"

#include "DebugLogScreen.h"
#include "DebugLoggingSettings.h"
#include "DebugMoreMenu.h"
#include "DebugUserDefaultsScreen.h"
#include "foundation/app/Log.h"
#include "platform/defaults/UserDefaults.h"
#include "screens/support/SupportActions.h"
#include "ui-kit/views/CocoaButton.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace kestrova {
namespace {

QWidget *dashboard(QWidget *parent) {
    auto *page = new QWidget(parent);
    page->setObjectName(QStringLiteral("dashboard"));
    auto *column = new QVBoxLayout(page);
    column->addWidget(debugPageTitle(QStringLiteral("Debug"), page));
    auto *copy = new QPushButton(QStringLiteral("Copy Debug Info"), page);
    QObject::connect(copy, &QPushButton::clicked, page, [] { copyDebugReportToPasteboard(); });
    column->addWidget(copy, 0, Qt::AlignLeft);
    auto *reset = new QPushButton(QStringLiteral("Delete App Data"), page);
    QPalette palette = reset->palette();
    // Only the title colour changes, taken from the destructive button colour for this palette,
    // marking the button that deletes data.
    palette.setColor(QPalette::ButtonText, CocoaButton::destructiveTitleColor(palette));
    reset->setPalette(palette);
    QObject::connect(reset, &QPushButton::clicked, page, [] { deleteAppDataAndRelaunch(); });
    column->addWidget(reset, 0, Qt::AlignLeft);
    column->addStretch();
    return page;
}

} // namespace

DebugScreen::DebugScreen(QWidget *parent)
    : QWidget(parent)
    , m_sidebar(new QListWidget(this))
    , m_pages(new QStackedWidget(this)) {
    setMinimumSize(800, 400);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *split = new QSplitter(this);
    layout->addWidget(split);
    // These names must stay in the same order as the pages added below, since a row number is used
    // directly as the page index.
    m_sidebar->addItems({QStringLiteral("Dashboard"), QStringLiteral("User Defaults"), QStringLiteral("Logs"),
                         QStringLiteral("Settings")});
    split->addWidget(m_sidebar);
    split->addWidget(m_pages);
    split->setCollapsible(0, false);
    split->setStretchFactor(1, 1);
    // The two widths add up to the 800-pixel minimum width set above.
    split->setSizes({180, 620});
    m_pages->addWidget(dashboard(m_pages));
    m_pages->addWidget(new DebugUserDefaultsScreen(platform::UserDefaults::standard(), m_pages));
    m_pages->addWidget(new DebugLogScreen(InAppLogStore::shared(), m_pages));
    m_pages->addWidget(new DebugLoggingSettings(m_pages));
    connect(m_sidebar, &QListWidget::currentRowChanged, m_pages, &QStackedWidget::setCurrentIndex);
    // Set after the connection so the row change also reaches the stack and the dashboard is the
    // page shown.
    m_sidebar->setCurrentRow(0);
}

} // namespace kestrova
