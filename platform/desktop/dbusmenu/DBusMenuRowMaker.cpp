// What a menu's items make of rows: which of them are rows, and each row's properties.
#include "platform/desktop/dbusmenu/DBusMenuExporter_p.h"

#include "platform/status/PanelAppearance.h"
#include "platform/status/SymbolImage.h"

namespace kestrova::platform::desktop {

QString DBusMenuRowMaker::escapedLabel(const QString &title) {
    QString escaped = title;
    escaped.replace(QLatin1Char('_'), QStringLiteral("__"));
    return escaped;
}

QByteArray DBusMenuRowMaker::pngData(const QImage &image) {
    const qint64 key = image.cacheKey();
    if (const auto it = m_pngCache.constFind(key); it != m_pngCache.constEnd())
        return *it;
    // Folder menus show the same few file-type icons over and over; a bound keeps old pictures from piling
    // up.
    if (m_pngCache.size() > 512)
        m_pngCache.clear();
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    // A preview comes as large as our own popup shows it; a host shows it as a row's picture.
    if (image.width() > kLargestImageSide || image.height() > kLargestImageSide)
        image.scaled(kLargestImageSide, kLargestImageSide, Qt::KeepAspectRatio, Qt::SmoothTransformation)
            .save(&buffer, "PNG");
    else
        image.save(&buffer, "PNG");
    m_pngCache.insert(key, data);
    return data;
}

QImage DBusMenuRowMaker::inkedTemplate(const QImage &image) {
    // The host draws the menu, in its own colours: those of the desktop's look are the best guess of them.
    const QColor ink = SymbolImage::templateColor(PanelAppearance::shared().appearance());
    const std::pair<qint64, QRgb> key(image.cacheKey(), ink.rgba());
    if (const auto it = m_inkedTemplates.constFind(key); it != m_inkedTemplates.constEnd())
        return *it;
    if (m_inkedTemplates.size() > 64)
        m_inkedTemplates.clear();
    // Kept, so that its cache key, and with it its PNG, stays the same from one layout to the next.
    return *m_inkedTemplates.insert(key, SymbolImage::tinted(image, ink));
}

QVariantMap DBusMenuRowMaker::properties(const MenuItem &item, bool isShown, QStringList *furtherLines) {
    if (item.isSeparator())
        return separatorProperties();
    QVariantMap properties;
    if (!isShown)
        properties.insert(kVisible, false);
    const auto &hosted = item.hostedView();
    const auto form = hosted ? hosted->exportedForm() : std::nullopt;
    // A hosted row with nothing to show yet stays in the layout, invisible, and shows when it has.
    if (form && form->isEmpty())
        properties.insert(kVisible, false);
    QString label = item.displayedTitle();
    if (label.isEmpty())
        label = untitledLabel(item, form);
    QStringList lines = labelLines(label);
    if (!lines.isEmpty())
        properties.insert(kLabel, escapedLabel(lines.takeFirst()));
    if (furtherLines)
        *furtherLines = std::move(lines);
    if (hosted) {
        // Information, not a choice: the host has no widget to show in its place.
        properties.insert(kEnabled, false);
        properties.insert(kDisposition, QStringLiteral("informative"));
    } else if (!item.isEnabled()) {
        properties.insert(kEnabled, false);
    }
    if (form && !form->image.isNull())
        properties.insert(kIconData, pngData(form->image));
    else if (const QString name = FileIcons::themeIconNameOf(item.image()); !name.isEmpty())
        // The host draws it from its own theme: a few bytes a row instead of a picture a row.
        properties.insert(kIconName, name);
    else if (item.isTemplateImage())
        properties.insert(kIconData, pngData(inkedTemplate(item.image())));
    else if (!item.image().isNull())
        properties.insert(kIconData, pngData(item.image()));
    if (item.state() != MenuItem::State::off) {
        properties.insert(kToggleType, QStringLiteral("checkmark"));
        properties.insert(kToggleState, item.state() == MenuItem::State::on ? 1 : -1);
    }
    if (item.hasSubmenu() && !hosted)
        properties.insert(kChildrenDisplay, QStringLiteral("submenu"));
    return properties;
}

DBusMenuRowMaker::ListedItems DBusMenuRowMaker::exportedItems(const Menu &menu, SourceBlock *block,
                                                              qsizetype *leftOut, const Menu *root) const {
    return itemsUpTo(menu, mostRowsOf(menu, root), block, leftOut);
}

qsizetype DBusMenuRowMaker::mostRowsOf(const Menu &menu, const Menu *root) const {
    const qsizetype room = m_roomForSubmenuInPlace;
    if (room <= 0)
        return m_mostRowsPerMenu;
    // GNOME Shell draws a submenu in place, below its row and above the rows after it, all in one column
    // that does not scroll: a menu is given what the menus it hangs from leave of the screen, less room
    // for a submenu of one of its rows to open whole below it. A submenu that fits that room is whole
    // wherever it hangs (a file's actions); a longer one (a folder's entries) never pushes the rows of the
    // menus above it off the screen.
    std::vector<const Menu *> above;
    for (const Menu *at = &menu; at != root && at->supermenu();) {
        at = at->supermenu();
        above.push_back(at);
    }
    const auto mostBelow = [&](const Menu &below, qsizetype drawn) {
        const qsizetype left = m_mostRowsPerMenu - drawn - uncountedRows(below);
        return std::max<qsizetype>({left - room, std::min(kFewestRowsInPlace, left), 1});
    };
    qsizetype drawn = 0;
    for (auto at = above.rbegin(); at != above.rend(); ++at) {
        qsizetype leftOut = 0;
        SourceBlock block;
        drawn += qsizetype(itemsUpTo(**at, mostBelow(**at, drawn), &block, &leftOut).size()) +
                 (leftOut > 0 ? 1 : 0) + ownActionRows(**at);
    }
    // A submenu the host may still show after its row left the menu (held while a menu closes) is no
    // root: given as it was, it tells the host of no change.
    if (!above.empty() || (root && &menu != root)) {
        qsizetype leftOut = 0;
        SourceBlock block;
        if (itemsUpTo(menu, room, &block, &leftOut); leftOut == 0)
            return room;
    }
    return mostBelow(menu, drawn);
}

qsizetype DBusMenuRowMaker::ownActionRows(const Menu &menu) {
    // The row atop a submenu that runs its row's own action, and the separator below it.
    const MenuItem *owner = menu.supermenuItem();
    return owner && owner->hasAction() && owner->isEnabled() && !owner->hostedView() ? 2 : 0;
}

qsizetype DBusMenuRowMaker::uncountedRows(const Menu &menu) {
    const std::vector<bool> shown = menu.madeItemsShownWithEveryAlternate();
    const auto &made = menu.madeItems();
    qsizetype separators = 0;
    for (std::size_t index = 0; index < made.size() && index < shown.size(); ++index)
        separators += shown[index] && made[index] && made[index]->isSeparator() ? 1 : 0;
    return separators + ownActionRows(menu);
}

DBusMenuRowMaker::ListedItems DBusMenuRowMaker::itemsUpTo(const Menu &menu, qsizetype most,
                                                          SourceBlock *block, qsizetype *leftOut) const {
    ListedItems exported;
    // Without a block to leave them in, the source's rows are made: every row is an item, and the menu
    // keeps them, unless it has more than a host is given.
    if (!block && qsizetype(menu.numberOfItems()) <= most)
        menu.items();
    const auto &made = menu.madeItems();
    const std::vector<bool> shown = menu.madeItemsShownWithEveryAlternate();
    // Past the most rows a host is given, nothing is made: only counted, as rows it shows.
    qsizetype room = most;
    qsizetype cut = 0;
    const auto add = [&](std::size_t from, std::size_t to) {
        const auto some = std::span(made).subspan(from, to - from);
        forEachItem(some, [&](std::size_t index, const auto &item) {
            const bool isShown = shown[from + index];
            // A hidden row stays in the layout, invisible, so that it keeps its place when it comes back;
            // dropped separators and placeholders are never rows of their own.
            if (!isShown && (!item->isHidden() || item->isSeparator() || isPlaceholder(*item)))
                return;
            if (item->isLeftOutOfExport())
                return;
            const bool counts = isShown && !item->isSeparator();
            // Cut at the first row past the bound that a host would show, and everything after it.
            if (cut > 0 || (room <= 0 && counts)) {
                cut += counts ? 1 : 0;
                return;
            }
            exported.emplace_back(item, isShown);
            room -= counts ? 1 : 0;
        });
    };
    const std::size_t sourceCount = menu.rowSource() ? menu.rowSource()->count() : 0;
    exported.reserve(made.size() + std::min(sourceCount, std::size_t(std::max<qsizetype>(room, 0))));
    if (!menu.rowSource()) {
        add(0, made.size());
    } else {
        // The source's rows are plain ones, all shown: they are left unmade, as null items.
        const std::size_t at = menu.sourceIndex();
        add(0, at);
        const std::size_t first = exported.size();
        const std::size_t taken =
            cut > 0 ? 0 : std::min(sourceCount, std::size_t(std::max<qsizetype>(room, 0)));
        exported.resize(first + taken, {nullptr, true});
        room -= qsizetype(taken);
        cut += qsizetype(sourceCount - taken);
        add(at, made.size());
        if (block) {
            *block = {menu.rowSource(), first};
        } else {
            for (std::size_t index = 0; index < taken; ++index)
                exported[first + index].first = menu.sourceItem(index);
        }
    }
    if (leftOut)
        *leftOut = cut;
    return exported;
}

QVariantMap DBusMenuRowMaker::leftOutRowProperties(qsizetype leftOut, bool isChoosable) {
    // Worded as a folder's item limit words what it leaves out.
    QVariantMap properties{
        {kLabel, QStringLiteral("%1 Excluded %2")
                     .arg(leftOut)
                     .arg(leftOut == 1 ? QStringLiteral("Item") : QStringLiteral("Items"))}};
    if (!isChoosable)
        properties.insert(kEnabled, false);
    return properties;
}

bool DBusMenuRowMaker::makeSourceRows(const Menu &menu, ListedItems &items, const SourceBlock &block,
                                      std::size_t from, std::size_t to) {
    const std::size_t count = block.source ? block.source->count() : 0;
    const std::size_t first = std::max(from, block.at);
    const std::size_t last = std::min(to, block.at + count);
    if (first >= last)
        return true;
    if (menu.rowSource() != block.source)
        return false;
    for (std::size_t index = first; index < last; ++index)
        items[index].first = menu.sourceItem(index - block.at);
    return true;
}

} // namespace kestrova::platform::desktop
