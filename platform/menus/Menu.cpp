#include "Menu.h"

#include "platform/FreedMemory.h"
#include "platform/menus/ReleaseGradually.h"
#include "platform/menus/VisitItems.h"

#include <QStringList>

#include <algorithm>
#include <cstdint>

namespace kestrova::platform {

namespace {

// Letting go of a reference touches the row's count, wherever in memory that is: more rows than this leave
// a slice per turn.
constexpr std::size_t kRowsLetGoAtOnce = 4096;

} // namespace

Menu::Menu(QString title)
    : m_title(std::move(title)) {}

Menu::~Menu() {
    // The holding item always lets go of its submenu before the submenu can die, so only the items
    // need telling.
    for (const auto &item : m_items)
        item->m_menu = nullptr;
    dropSource();
}

const std::vector<std::shared_ptr<MenuItem>> &Menu::items() const {
    makeSourceRows();
    return m_items;
}

void Menu::addRows(std::shared_ptr<const MenuRowSource> source) {
    makeSourceRows();
    if (!source || source->count() == 0)
        return;
    m_source = std::move(source);
    m_sourceAt = m_items.size();
    m_madeRows = std::make_shared<MadeSourceRows>(MadeSourceRows{this, {}});
}

std::shared_ptr<MenuItem> Menu::sourceItem(std::size_t index) const {
    if (!m_source || index >= m_source->count())
        return nullptr;
    auto &rows = m_madeRows->rows;
    if (rows.size() < m_source->count())
        rows.resize(m_source->count());
    if (auto item = rows[index].lock())
        return item;
    // A row of the source's, rather than an item of the menu's: it leaves with the source.
    auto item = m_source->makeItem(index);
    item->m_madeBy = m_madeRows;
    rows[index] = item;
    return item;
}

std::shared_ptr<MenuItem> Menu::newSourceRow(std::size_t index) const {
    auto item = m_source->makeItem(index);
    item->m_menu = const_cast<Menu *>(this);
    return item;
}

void Menu::makeSourceRows() const {
    if (!m_source)
        return;
    std::vector<std::shared_ptr<MenuItem>> rows(m_source->count());
    // Rows a presenter made and still holds stay the same items, now the menu's own; the rest are made
    // here, without the bookkeeping sourceItem keeps for rows made one at a time.
    const auto &made = m_madeRows->rows;
    for (std::size_t index = 0; index < rows.size(); ++index) {
        if (index < made.size())
            rows[index] = made[index].lock();
        if (!rows[index]) {
            rows[index] = newSourceRow(index);
        } else {
            rows[index]->m_madeBy.reset();
            rows[index]->m_menu = const_cast<Menu *>(this);
        }
    }
    m_source.reset();
    m_madeRows.reset();
    m_items.insert(m_items.begin() + std::ptrdiff_t(m_sourceAt), std::make_move_iterator(rows.begin()),
                   std::make_move_iterator(rows.end()));
}

std::shared_ptr<const MenuRowSource> Menu::dropSource() {
    if (const auto made = std::exchange(m_madeRows, nullptr)) {
        // Every row made of the source leaves the menu at once.
        made->menu = nullptr;
        if (made->rows.size() > kRowsLetGoAtOnce)
            releaseGradually(std::exchange(made->rows, {}));
    }
    return std::exchange(m_source, nullptr);
}

void Menu::takeContentsOf(Menu &other) {
    if (&other == this)
        return;
    auto previous = takeAllItems();
    m_items = std::exchange(other.m_items, {});
    m_source = std::exchange(other.m_source, nullptr);
    m_sourceAt = other.m_sourceAt;
    m_madeRows = std::exchange(other.m_madeRows, nullptr);
    for (const auto &item : m_items)
        item->m_menu = this;
    if (m_madeRows)
        m_madeRows->menu = this;
}

namespace {

Modifiers keyEquivalentModifiers(Modifiers modifiers) {
    Modifiers normalized = modifiers & (Modifier::option | Modifier::shift);
    if (modifiers & (Modifier::command | Modifier::control))
        normalized |= Modifier::control;
    return normalized;
}

std::shared_ptr<MenuItem> itemForKeyEquivalentIn(const Menu &menu, const QString &character,
                                                 Modifiers modifiers, int depth) {
    // Deep enough for any menu we build; a bound all the same, since it runs on a key press.
    constexpr int kDeepestSubmenu = 4;
    for (const auto &item : menu.madeItems()) {
        if (!item->keyEquivalent().isEmpty() && item->isEnabled() && item->hasAction() &&
            item->keyEquivalent().compare(character, Qt::CaseInsensitive) == 0 &&
            keyEquivalentModifiers(item->keyEquivalentModifierMask()) == modifiers)
            return item;
        if (depth < kDeepestSubmenu && item->isEnabled() && item->hasSubmenu() && !item->hasLazySubmenu())
            if (auto found = itemForKeyEquivalentIn(*item->submenu(), character, modifiers, depth + 1))
                return found;
    }
    return nullptr;
}

} // namespace

std::shared_ptr<MenuItem> Menu::itemForKeyEquivalent(const QString &character, Modifiers modifiers) const {
    if (character.isEmpty())
        return nullptr;
    return itemForKeyEquivalentIn(*this, character, keyEquivalentModifiers(modifiers), 0);
}

Menu *Menu::supermenu() const {
    return m_supermenuItem ? m_supermenuItem->menu() : nullptr;
}

void Menu::adopt(const std::shared_ptr<MenuItem> &item) {
    if (item->menu() && item->menu() != this)
        item->menu()->removeItem(item);
    // A row of a source the menu since dropped is an item like any other.
    item->m_madeBy.reset();
    item->m_menu = this;
}

const std::shared_ptr<MenuItem> &Menu::addItem(const std::shared_ptr<MenuItem> &item) {
    if (item && item->menu() != this) {
        // After the source's rows, which need not be made for that.
        adopt(item);
        m_items.push_back(item);
        return item;
    }
    insertItem(item, numberOfItems());
    return item;
}

void Menu::insertItem(const std::shared_ptr<MenuItem> &item, std::size_t index) {
    if (!item)
        return;
    // Positions count the source's rows.
    makeSourceRows();
    // Re-inserting an item of this menu moves it.
    if (item->menu() == this)
        std::erase(m_items, item);
    adopt(item);
    index = std::min(index, m_items.size());
    m_items.insert(m_items.begin() + std::ptrdiff_t(index), item);
}

std::shared_ptr<MenuItem> Menu::addSeparator() {
    auto item = MenuItem::separator();
    addItem(item);
    return item;
}

void Menu::removeItem(const std::shared_ptr<MenuItem> &item) {
    if (!item || item->menu() != this)
        return;
    makeSourceRows();
    item->m_menu = nullptr;
    std::erase(m_items, item);
}

void Menu::removeAllItems() {
    // Moved out first: releasing an item may run code (a closure's captures) that looks at this menu.
    auto released = takeAllItems();
    released.clear();
}

std::vector<std::shared_ptr<MenuItem>> Menu::takeAllItems() {
    auto items = std::exchange(m_items, {});
    forEachItem(items, [](std::size_t, const auto &item) { item->m_menu = nullptr; });
    dropSource();
    return items;
}

void Menu::releaseAllItemsGradually() {
    releaseGradually(takeAllItems(), [] { giveBackFreedMemorySoon(); });
}

void Menu::setItems(std::vector<std::shared_ptr<MenuItem>> items) {
    auto previous = takeAllItems();
    m_items.reserve(items.size());
    std::erase(items, nullptr);
    // Moved in rather than copied: a reference let go of is a row's count touched.
    forEachItem(items, [&](std::size_t, auto &item) {
        // Listed twice, an item takes its later place.
        if (item->menu() == this)
            std::erase(m_items, item);
        adopt(item);
        m_items.push_back(std::move(item));
    });
    if (previous.size() > kRowsLetGoAtOnce)
        releaseGradually(std::move(previous));
}

void Menu::menuNeedsUpdate() {
    const std::weak_ptr<bool> alive = m_alive;
    m_needsUpdateObservers.notify();
    if (!alive.expired())
        didNeedUpdate();
}

void Menu::menuWillOpen() {
    setOpen(true);
}

void Menu::menuDidClose() {
    setOpen(false);
}

void Menu::menuMayOpenSoon() {
    if (!m_isOpen && m_prepare)
        m_prepare();
}

void Menu::setOpen(bool open) {
    if (m_isOpen == open)
        return;
    m_isOpen = open;
    const std::weak_ptr<bool> alive = m_alive;
    m_openObservers.notify(open);
    if (!alive.expired())
        openStateDidChange(open);
}

Subscription Menu::observeOpenState(std::function<void(bool)> handler) {
    auto subscription = m_openObservers.subscribe(handler);
    handler(m_isOpen);
    return subscription;
}

Subscription Menu::observeNeedsUpdate(std::function<void()> handler) {
    return m_needsUpdateObservers.subscribe(std::move(handler));
}

void Menu::setAwaitingContents(bool isAwaiting) {
    if (m_isAwaitingContents == isAwaiting)
        return;
    m_isAwaitingContents = isAwaiting;
    m_awaitingObservers.notify(isAwaiting);
}

Subscription Menu::observeAwaitingContents(std::function<void(bool)> handler) {
    return m_awaitingObservers.subscribe(std::move(handler));
}

namespace {

bool isShownContent(const MenuItem &item) {
    return !item.isSeparator() && !(item.hostedView() && item.hostedView()->isEmptyView());
}

// How a row that is shown counts among the separators around it.
enum class Shown : std::uint8_t { no, separator, content, placeholder };

Shown shownAs(const MenuItem &row) {
    if (row.isSeparator())
        return Shown::separator;
    return isShownContent(row) ? Shown::content : Shown::placeholder;
}

// Menus are put together from sections, each closed by a separator: which of them shows depends on the
// held modifiers and on hidden rows, so strays are dropped from what is shown rather than by the builders.
// A shown separator with no content since the last one, or none after it, is not shown after all; at
// `contentAt`, before the row there, stands content that is not among the rows. Only the rows' kinds are
// read: a long menu's items are walked once.
constexpr std::size_t kNoContentAmong = std::size_t(-1);
void dropStraySeparators(std::vector<Shown> &rows, std::size_t contentAt = kNoContentAmong) {
    bool contentSinceSeparator = false;
    constexpr std::size_t kNone = std::size_t(-1);
    std::size_t lastSeparator = kNone;
    for (std::size_t index = 0; index <= rows.size(); ++index) {
        if (index == contentAt) {
            contentSinceSeparator = true;
            lastSeparator = kNone;
        }
        if (index == rows.size())
            break;
        if (rows[index] == Shown::separator) {
            if (!contentSinceSeparator) {
                rows[index] = Shown::no;
                continue;
            }
            lastSeparator = index;
            contentSinceSeparator = false;
        } else if (rows[index] == Shown::content) {
            contentSinceSeparator = true;
            lastSeparator = kNone;
        }
    }
    if (lastSeparator != kNone)
        rows[lastSeparator] = Shown::no;
}

// The rows shown among `items` while exactly `heldModifiers` are held, and how many of them come before the
// source's rows, which stand before the item at `sourceAt` when the menu has them.
std::pair<std::vector<std::shared_ptr<MenuItem>>, std::size_t>
displayedOf(const std::vector<std::shared_ptr<MenuItem>> &items, Modifiers heldModifiers,
            std::size_t sourceAt = kNoContentAmong) {
    std::vector<std::shared_ptr<MenuItem>> shown;
    std::size_t shownBeforeSource = kNoContentAmong;
    std::size_t index = 0;
    for (;;) {
        if (index == sourceAt)
            shownBeforeSource = shown.size();
        if (index >= items.size())
            break;
        // A row is a primary item (none for alternates at the very start, or right after the source's rows)
        // and the alternates after it; the first alternate whose mask is the held modifiers stands in.
        std::shared_ptr<MenuItem> row;
        bool replaced = false;
        const auto consider = [&](const std::shared_ptr<MenuItem> &alternate) {
            const Modifiers mask = alternate->keyEquivalentModifierMask();
            if (replaced || alternate->isHidden() || !mask || mask != heldModifiers)
                return;
            row = alternate;
            replaced = true;
        };
        if (items[index]->isAlternate())
            consider(items[index]);
        else
            row = items[index];
        std::size_t next = index + 1;
        for (; next < items.size() && next != sourceAt && items[next]->isAlternate(); ++next)
            consider(items[next]);
        if (row && !row->isHidden())
            shown.push_back(row);
        index = next;
    }
    std::vector<Shown> kinds(shown.size());
    std::transform(shown.begin(), shown.end(), kinds.begin(), [](const auto &row) { return shownAs(*row); });
    dropStraySeparators(kinds, shownBeforeSource);
    std::vector<std::shared_ptr<MenuItem>> rows;
    std::size_t rowsBeforeSource = 0;
    for (std::size_t at = 0; at < shown.size(); ++at) {
        if (kinds[at] == Shown::no)
            continue;
        if (at < shownBeforeSource)
            ++rowsBeforeSource;
        rows.push_back(std::move(shown[at]));
    }
    return {std::move(rows), rowsBeforeSource};
}

} // namespace

std::vector<std::shared_ptr<MenuItem>> Menu::displayedItems(Modifiers heldModifiers) const {
    return displayedOf(items(), heldModifiers).first;
}

Menu::DisplayedRows Menu::displayedRows(Modifiers heldModifiers) const {
    if (!m_source)
        return {displayedOf(m_items, heldModifiers).first, 0, {}};
    auto [shown, before] = displayedOf(m_items, heldModifiers, m_sourceAt);
    DisplayedRows rows;
    rows.before.assign(std::make_move_iterator(shown.begin()),
                       std::make_move_iterator(shown.begin() + std::ptrdiff_t(before)));
    rows.sourceRows = m_source->count();
    rows.after.assign(std::make_move_iterator(shown.begin() + std::ptrdiff_t(before)),
                      std::make_move_iterator(shown.end()));
    return rows;
}

namespace {

// Which of `items` a presenter that shows every alternate shows; the source's rows, when the menu has them,
// stand before the item at `sourceAt`.
std::vector<bool> shownWithEveryAlternate(const std::vector<std::shared_ptr<MenuItem>> &items,
                                          std::size_t sourceAt = kNoContentAmong) {
    std::vector<Shown> kinds(items.size());
    forEachItem(items, [&](std::size_t index, const auto &row) {
        const MenuItem &item = *row;
        // An empty view takes no room, and an alternate no modifier reveals never shows.
        const auto &view = item.hostedView();
        if (item.isHidden() || (view && view->isEmptyView()) ||
            (item.isAlternate() && !item.keyEquivalentModifierMask()))
            kinds[index] = Shown::no;
        else
            kinds[index] = item.isSeparator() ? Shown::separator : Shown::content;
    });
    dropStraySeparators(kinds, sourceAt);
    std::vector<bool> shown(items.size());
    for (std::size_t index = 0; index < kinds.size(); ++index)
        shown[index] = kinds[index] != Shown::no;
    return shown;
}

} // namespace

std::vector<std::shared_ptr<MenuItem>> Menu::displayedItemsWithEveryAlternate() const {
    const auto &all = items();
    const std::vector<bool> isShown = shownWithEveryAlternate(all);
    std::vector<std::shared_ptr<MenuItem>> shown;
    for (std::size_t index = 0; index < all.size(); ++index)
        if (isShown[index])
            shown.push_back(all[index]);
    return shown;
}

std::vector<bool> Menu::madeItemsShownWithEveryAlternate() const {
    return shownWithEveryAlternate(m_items, m_source ? m_sourceAt : kNoContentAmong);
}

namespace {

QString rowText(const MenuItem &item) {
    if (item.isSeparator())
        return QStringLiteral("-----");
    const QString title = item.displayedTitle();
    if (!title.isEmpty())
        return Menu::quotedTitle(title);
    if (const auto &view = item.hostedView())
        return QLatin1Char('<') + view->description() + QLatin1Char('>');
    if (!item.image().isNull())
        return QStringLiteral("<image: ") + item.accessibilityDescription() + QLatin1Char('>');
    return Menu::quotedTitle(title);
}

QStringList flags(const MenuItem &item) {
    QStringList flags;
    if (item.isSeparator())
        return flags;
    if (!item.isEnabled())
        flags << QStringLiteral("disabled");
    if (item.isHidden())
        flags << QStringLiteral("hidden");
    if (item.state() == MenuItem::State::on)
        flags << QStringLiteral("on");
    if (item.state() == MenuItem::State::mixed)
        flags << QStringLiteral("mixed");
    if (item.isAlternate())
        flags << QStringLiteral("alternate ") + modifiersDescription(item.keyEquivalentModifierMask());
    if (!item.keyEquivalent().isEmpty())
        flags << QStringLiteral("key ") + modifiersDescription(item.keyEquivalentModifierMask()) +
                     QLatin1Char('+') + item.keyEquivalent().toUpper();
    if (item.hostedView() && !item.displayedTitle().isEmpty())
        flags << QStringLiteral("view");
    return flags;
}

} // namespace

QString Menu::quotedTitle(const QString &title) {
    QString escaped = title;
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    escaped.replace(QLatin1Char('"'), QStringLiteral("\\\""));
    escaped.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    escaped.replace(QLatin1Char('\t'), QStringLiteral("\\t"));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

QString Menu::dump() const {
    QString text;
    dump(text, 0);
    return text;
}

void Menu::dump(QString &into, int depth) const {
    const QString indent(depth * 2, QLatin1Char(' '));
    for (const auto &item : items()) {
        into += indent + rowText(*item);
        const QStringList itemFlags = flags(*item);
        if (!itemFlags.isEmpty())
            into += QStringLiteral(" [") + itemFlags.join(QStringLiteral(", ")) + QLatin1Char(']');
        if (const auto &submenu = item->submenu()) {
            into += QStringLiteral(" >");
            if (submenu->isEmpty() && item->hasLazySubmenu())
                into += QStringLiteral(" (not built)");
        }
        into += QLatin1Char('\n');
        if (const auto &submenu = item->submenu())
            submenu->dump(into, depth + 1);
    }
}

} // namespace kestrova::platform
