/*
 * Fills the symbol popup: a search field and Cancel button on top, a divider, then the grid. The
 * grid gives way to a "No Symbols Found" label when a search finds nothing. rebuild makes the
 * sections from the query, or from Recently Used plus the full list, so the All section is last
 * either way. select writes the binding, updates the recents and closes; closeEvent then emits
 * dismissed. The field keeps the focus: eventFilter sends navigation keys from the field to the
 * grid, and typed text from the grid to the field.
 */
#include "SymbolPickerScreen.h"

#include "RecentlyUsedSymbols.h"
#include "SymbolCatalog.h"
#include "SymbolGridView.h"
#include "SymbolSearch.h"

#include "foundation/app/KvApp.h"
#include "ui-kit/windows/Popover.h"
#include "platform/workspace/Pasteboard.h"
#include "store/DefaultsObservation.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace kestrova {

// These titles are also how a section is recognised: contextMenu compares a section's title with
// the Recently Used title.
QString SymbolPickerScreen::title(SectionType type) {
    return type == SectionType::recentlyUsed ? QStringLiteral("Recently Used") : QStringLiteral("All");
}

SymbolPickerScreen::SymbolPickerScreen(platform::Binding<std::optional<QString>> symbol, QWidget *parent)
    : QWidget(parent)
    , m_symbol(std::move(symbol))
    , m_searchField(new QLineEdit)
    , m_cancelButton(new QToolButton)
    , m_grid(new SymbolGridView)
    , m_noResults(new QLabel(QStringLiteral("No Symbols Found"))) {
    // The fixed size matters to SymbolPicker, which reads the popup's height and width to place
    // it.
    setFixedSize(kWidth, kHeight);
    setWindowTitle(QStringLiteral("Symbols"));
    auto *layout = new QVBoxLayout(this);
    // Room for the frame, which the window of a popup does not get from the window manager.
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);

    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(8, 8, 8, 8);
    m_searchField->setPlaceholderText(QStringLiteral("Search"));
    m_searchField->setAccessibleName(QStringLiteral("Search"));
    m_searchField->setClearButtonEnabled(true);
    m_searchField->setFrame(false);
    // Both the field and the grid send their key presses through eventFilter first.
    m_searchField->installEventFilter(this);
    m_grid->installEventFilter(this);
    bar->addWidget(m_searchField, 1);
    m_cancelButton->setText(QStringLiteral("Cancel"));
    m_cancelButton->setAutoRaise(true);
    m_cancelButton->setFocusPolicy(Qt::NoFocus);
    // Cancel closes without touching the binding; with no focus of its own, clicking it leaves the
    // keyboard in the search field.
    connect(m_cancelButton, &QToolButton::clicked, this, &QWidget::close);
    bar->addWidget(m_cancelButton);
    layout->addLayout(bar);
    auto *divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    layout->addWidget(divider);
    layout->addWidget(m_grid, 1);
    // A search that finds nothing says so rather than showing an empty grid.
    m_noResults->setObjectName(QStringLiteral("noResults"));
    m_noResults->setTextFormat(Qt::PlainText);
    m_noResults->setAlignment(Qt::AlignCenter);
    m_noResults->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(m_noResults, 1);

    // Every edit rebuilds the sections and goes back to the top, so the best match is in view.
    connect(m_searchField, &QLineEdit::textChanged, this, [this] {
        rebuild();
        m_grid->scrollToTop();
    });
    connect(m_grid, &SymbolGridView::activated, this, &SymbolPickerScreen::select);
    connect(m_grid, &SymbolGridView::contextMenuRequested, this,
            [this](SymbolGridView::Cell cell, const QPoint &position) {
                showContextMenu(cell.section, cell.index, position);
            });
    // "Clear Recently Used" (here or in another picker) takes the section away at once.
    m_recentsObservation = Defaults::observe({std::cref<Defaults::AnyKey>(recentlyUsedSymbolsKey())}, {},
                                             [this] { QTimer::singleShot(0, this, [this] { rebuild(); }); });
    setFocusProxy(m_searchField);
    rebuild();
}

SymbolPickerScreen::~SymbolPickerScreen() = default;

QString SymbolPickerScreen::searchQuery() const {
    return m_searchField->text();
}

// A query of only whitespace counts as no search. A search gives one All section without a header.
// Otherwise the headed Recently Used section comes first, when it has names and never with a
// filled selection, followed by the headed All section.
void SymbolPickerScreen::rebuild() {
    const QString query = searchQuery();
    const bool isSearching = !query.trimmed().isEmpty();
    std::vector<SymbolGridView::Section> sections;
    bool foundNone = false;
    if (isSearching) {
        QStringList results = SymbolSearch::catalogue().searchResults(query);
        foundNone = results.isEmpty();
        sections.push_back({title(SectionType::all), std::move(results), /*showsHeader=*/false,
                            /*showsSelection=*/true});
    } else {
        const std::vector<QString> recents = Defaults::get(recentlyUsedSymbolsKey());
        if (!recents.empty()) {
            sections.push_back({title(SectionType::recentlyUsed), QStringList(recents.begin(), recents.end()),
                                /*showsHeader=*/true, /*showsSelection=*/false});
        }
        sections.push_back({title(SectionType::all), allSymbolNames(), /*showsHeader=*/true,
                            /*showsSelection=*/true});
    }
    // The label replaces the grid only when a search found nothing; the full list shows the grid
    // even if it is empty.
    m_grid->setVisible(!foundNone);
    m_noResults->setVisible(foundNone);
    m_grid->setSections(std::move(sections));
    m_grid->setSelectedName(m_symbol.get());
    // Typing and then Return picks the best match.
    if (isSearching)
        m_grid->setCurrentCell({0, 0});
}

// Writes the binding, then updates the recents, then closes; closeEvent emits dismissed, which
// makes SymbolPicker refresh.
void SymbolPickerScreen::select(const QString &name) {
    m_symbol.set(name);
    Defaults::set(recentlyUsedSymbolsKey(),
                  recentsAfterPicking(Defaults::get(recentlyUsedSymbolsKey()), name));
    close();
}

void SymbolPickerScreen::clearRecentlyUsed() {
    // Only resets the stored key; the observation set up in the constructor notices the change and
    // rebuilds.
    recentlyUsedSymbolsKey().reset();
}

// Returns null for a cell that names nothing; otherwise the caller owns the menu through the
// unique_ptr. Copy Name clears the pasteboard and writes the name as a string, with the app id
// under the source type.
std::unique_ptr<QMenu> SymbolPickerScreen::contextMenu(int section, int index) {
    const QString name = m_grid->nameAt({section, index});
    if (name.isNull())
        return nullptr;
    auto menu = std::make_unique<QMenu>(this);
    menu->addAction(QStringLiteral("Copy Name"), this, [name] {
        platform::PasteboardItem item;
        item.setString(name, QString::fromLatin1(platform::PasteboardType::string));
        item.setString(KvApp::id(), QString::fromLatin1(platform::PasteboardType::source));
        auto &pasteboard = platform::Pasteboard::general();
        pasteboard.clearContents();
        pasteboard.writeObjects({item});
    });
    // The Recently Used section is recognised by its title, so Clear appears only for cells in
    // that section.
    if (m_grid->sections()[section].title == title(SectionType::recentlyUsed)) {
        menu->addSeparator();
        menu->addAction(QStringLiteral("Clear Recently Used"), this, &SymbolPickerScreen::clearRecentlyUsed);
    }
    return menu;
}

void SymbolPickerScreen::showContextMenu(int section, int index, const QPoint &globalPosition) {
    // exec blocks until the menu closes, and the menu is deleted when menu goes out of scope.
    if (const std::unique_ptr<QMenu> menu = contextMenu(section, index))
        menu->exec(globalPosition);
}

// The first Escape clears a search; an Escape with an empty field closes the popup.
void SymbolPickerScreen::cancelOrClear() {
    if (!searchQuery().isEmpty())
        m_searchField->clear();
    else
        close();
}

// Up and Down always move the grid. Left and Right edit the text only when there is a query and no
// current cell, which happens when the search found nothing. A search with results puts the ring
// on its first cell, so the arrows move through the grid.
bool SymbolPickerScreen::eventFilter(QObject *watched, QEvent *event) {
    // The search field keeps the focus; the keys that move through the grid go on to it.
    if (watched == m_searchField && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        switch (key->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
            m_grid->moveCurrent(Qt::Key(key->key()));
            return true;
        case Qt::Key_Left:
        case Qt::Key_Right:
            // In an empty field the arrows have nothing to move over but the grid.
            if (!searchQuery().isEmpty() && !m_grid->currentCell().isValid())
                return false;
            m_grid->moveCurrent(Qt::Key(key->key()));
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Return or Enter is consumed even with no current cell, in which case nothing is
            // picked.
            if (m_grid->currentCell().isValid())
                select(m_grid->nameAt(m_grid->currentCell()));
            return true;
        case Qt::Key_Escape:
            cancelOrClear();
            return true;
        default:
            break;
        }
    }
    // Typing with the grid focused searches: the text goes to the field, and the keyboard with it.
    if (watched == m_grid && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (!key->text().isEmpty() && key->text().front().isPrint() &&
            !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
            m_searchField->setFocus(Qt::OtherFocusReason);
            m_searchField->insert(key->text());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Draws the one-pixel frame in the margin the layout leaves around the contents.
void SymbolPickerScreen::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setPen(Popover::frameColor(palette()));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void SymbolPickerScreen::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Escape) {
        cancelOrClear();
        return;
    }
    QWidget::keyPressEvent(event);
}

// The field gets the focus on every show, but the scroll to the current choice happens only on the
// first show. The All section is taken as the last one, which rebuild guarantees.
void SymbolPickerScreen::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    m_searchField->setFocus(Qt::PopupFocusReason);
    if (m_hasScrolledToSelection)
        return;
    m_hasScrolledToSelection = true;
    // The current choice shows in the middle of the All section, ringed for the keyboard.
    if (const std::optional<QString> chosen = m_symbol.get()) {
        const int all = int(m_grid->sections().size()) - 1;
        const SymbolGridView::Cell cell = m_grid->findCell(all, *chosen);
        if (cell.isValid()) {
            m_grid->setCurrentCell(cell);
            m_grid->scrollToCell(cell, /*centre=*/true);
        }
    }
}

// dismissed is emitted after the base class handles the close. With WA_DeleteOnClose set by
// SymbolPicker, the widget is deleted later.
void SymbolPickerScreen::closeEvent(QCloseEvent *event) {
    QWidget::closeEvent(event);
    Q_EMIT dismissed();
}

} // namespace kestrova
