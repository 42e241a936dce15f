// The rows of a menu as the host reads them, and the layout answers made of them, long ones over turns.
#include "platform/desktop/dbusmenu/DBusMenuExporter_p.h"

#include <algorithm>
#include <limits>

namespace kestrova::platform::desktop {

void DBusMenuExporter::list(const Menu &menu, Looks &looks, SourceBlock *block) {
    looks.items = m_rowMaker.exportedItems(menu, block, &looks.leftOut, m_root.lock().get());
    looks.isListed = true;
}

void DBusMenuExporter::endWithLeftOutRow(const Menu &menu, std::vector<DBusMenuItemProperties> &rows,
                                         qsizetype leftOut) {
    if (leftOut <= 0)
        return;
    int menuId = 0;
    if (const MenuItem *owner = menu.supermenuItem()) {
        const auto known = m_idRegistry.idAt(owner);
        if (!known)
            return;
        menuId = *known;
    }
    rows.push_back({m_idRegistry.leftOutRowId(menuId), leftOutRow(&menu, leftOut)});
}

QVariantMap DBusMenuExporter::leftOutRow(const Menu *menu, qsizetype leftOut) {
    return DBusMenuRowMaker::leftOutRowProperties(leftOut, menu && everyRowShownBy(*menu));
}

std::vector<DBusMenuItemProperties> DBusMenuExporter::ownActionRows(const Menu &menu) {
    return ownActionRows(menu.supermenuItem());
}

std::vector<DBusMenuItemProperties> DBusMenuExporter::ownActionRows(const MenuItem *owner,
                                                                    const QVariantMap *ownerLooks) {
    if (!owner || !owner->hasAction() || !owner->isEnabled() || owner->hostedView() || owner->isSeparator())
        return {};
    // The host reached this menu through the owner's row, which has an id by then.
    const auto known = m_idRegistry.idAt(owner);
    if (!known)
        return {};
    const int ownerId = *known;
    DBusMenuIdRegistry::MadeRows &made = m_idRegistry.madeRowsOf(ownerId);
    if (!made.ownAction) {
        made.ownAction = m_idRegistry.madeRow(ownerId);
        made.ownActionSeparator = m_idRegistry.madeRow(ownerId);
    }
    // The owner's row as it shows, when the caller has it at hand.
    QVariantMap chosen = ownerLooks && !ownerLooks->contains(kVisible)
                             ? *ownerLooks
                             : m_rowMaker.properties(*owner, /*isShown=*/true);
    chosen.remove(kChildrenDisplay);
    return {{made.ownAction, chosen}, {made.ownActionSeparator, separatorProperties()}};
}

std::vector<DBusMenuItemProperties> DBusMenuExporter::lineRows(int ownerId, const QVariantMap &owner,
                                                               const QStringList &lines) {
    if (lines.isEmpty())
        return {};
    std::vector<int> &ids = m_idRegistry.madeRowsOf(ownerId).lines;
    while (ids.size() < static_cast<std::size_t>(lines.size()))
        ids.push_back(m_idRegistry.madeRow(ownerId));
    // Shown, enabled and told apart as the row they continue; the picture and the submenu stay with it.
    QVariantMap looks;
    for (const QString &name : {kVisible, kEnabled, kDisposition}) {
        if (const auto it = owner.find(name); it != owner.end())
            looks.insert(name, *it);
    }
    std::vector<DBusMenuItemProperties> rows;
    for (qsizetype index = 0; index < lines.size(); ++index) {
        looks.insert(kLabel, DBusMenuRowMaker::escapedLabel(lines[index]));
        rows.push_back({ids[static_cast<std::size_t>(index)], looks});
    }
    return rows;
}

std::vector<DBusMenuItemProperties> DBusMenuExporter::rows(const Menu &menu, Looks *looks) {
    std::vector<DBusMenuItemProperties> rows = ownActionRows(menu);
    Looks listed;
    if (!looks)
        looks = &listed;
    // The submenu of a row that came back: its rows that came back too keep the ids the host has.
    if (const MenuItem *owner = menu.supermenuItem();
        owner && !m_relistedSubmenus.empty() && !looks->isListed) {
        if (const auto known = m_idRegistry.idAt(owner)) {
            if (auto relisted = m_relistedSubmenus.extract(*known))
                keepIdsOfRelistedRows(menu, *relisted.mapped(), looks);
        }
    }
    if (!looks->isListed)
        list(menu, *looks);
    rows.reserve(rows.size() + looks->items.size() + 1);
    m_idRegistry.reserveFor(looks->items.size());
    appendRows(rows, *looks, 0, looks->items.size());
    hideStraySeparators(rows);
    endWithLeftOutRow(menu, rows, looks->leftOut);
    return rows;
}

void DBusMenuExporter::appendRows(std::vector<DBusMenuItemProperties> &rows, Looks &looks, std::size_t from,
                                  std::size_t to) {
    for (std::size_t index = from; index < to; ++index) {
        const auto &[item, isShown] = looks.items[index];
        const int id = m_idRegistry.idFor(item);
        watchHostedView(id, *item);
        RowLooks row;
        if (std::optional<RowLooks> *made = looks.madeAhead(index); made && *made) {
            row = std::move(**made);
            made->reset();
        } else
            row.properties = m_rowMaker.properties(*item, isShown, &row.furtherLines);
        rows.push_back({id, std::move(row.properties)});
        for (DBusMenuItemProperties &line : lineRows(id, rows.back().properties, row.furtherLines))
            rows.push_back(std::move(line));
    }
}

QVariantMap DBusMenuExporter::rowIn(const Menu *menu, int id) {
    if (!menu)
        return {};
    // A host may ask for the rows it read one call each, a thousand at a time, and waits for every answer:
    // a menu that has not changed since answers from what the host read, rather than being made anew for
    // each of its rows.
    std::optional<int> menuId = 0;
    if (const MenuItem *owner = menu->supermenuItem())
        menuId = m_idRegistry.idAt(owner);
    if (const auto sent = menuId ? m_sent.find(*menuId) : m_sent.end();
        sent != m_sent.end() && sent->second.menu.lock().get() == menu && !isChangeUntold(*menuId) &&
        !menu->isAwaitingContents() && !menu->isEmpty()) {
        for (const DBusMenuItemProperties &row : *sent->second.rows) {
            if (row.id == id)
                return row.properties;
        }
    }
    for (const DBusMenuItemProperties &row : rows(*menu)) {
        if (row.id == id)
            return row.properties;
    }
    return {};
}

void DBusMenuExporter::watchHostedView(int id, const MenuItem &item) {
    const auto &hosted = item.hostedView();
    if (!hosted) {
        m_hostedWatches.erase(id);
        return;
    }
    auto &watch = m_hostedWatches[id];
    if (watch.view.lock() == hosted)
        return;
    watch.view = hosted;
    // Details the view reads later (off the main thread) change rows the host may be showing.
    const QPointer<DBusMenuExporter> self(this);
    watch.subscription = hosted->observeExportedForm([self] {
        if (self)
            self->scheduleChangeCheck();
    });
}

DBusMenuLayoutItem DBusMenuExporter::layoutAnswer(int id, int depth, const QStringList &names,
                                                  qsizetype *bytes) {
    if (!isKnownId(id))
        return {id, {}, {}};
    const auto menu = menuFor(id);
    LayoutSize size;
    DBusMenuLayoutItem answer =
        gatheringKept([&] { return layout(id, menu.get(), propertiesFor(id), depth, names, size); });
    DBusMenuLayoutWriter::warnOfRowsLeftOut(id, size);
    if (bytes)
        *bytes = size.bytes;
    return answer;
}

void DBusMenuExporter::sendLayout(const QDBusMessage &call, QDBusConnection connection,
                                  DBusMenuLayoutItem layout, qsizetype bytes) {
    const bool isWrittenAside = DBusMenuLayoutWriter::send(call, std::move(connection), m_revision,
                                                           std::move(layout), bytes, [self = QPointer(this)] {
                                                               if (self)
                                                                   self->layoutWritten();
                                                           });
    if (isWrittenAside)
        ++m_layoutsBeingWritten;
}

bool DBusMenuExporter::laysOutInSlices(const Menu *menu, int depth) {
    return menu && depth != 0 && menu->numberOfItems() > kRowsPerSlice;
}

void DBusMenuExporter::answerLayout(const QDBusMessage &call, QDBusConnection connection, int id, int depth,
                                    const QStringList &names) {
    const auto menu = isKnownId(id) ? menuFor(id) : nullptr;
    if (!laysOutInSlices(menu.get(), depth)) {
        qsizetype bytes = 0;
        DBusMenuLayoutItem layout = layoutAnswer(id, depth, names, &bytes);
        sendLayout(call, std::move(connection), std::move(layout), bytes);
        return;
    }
    auto layout = std::make_shared<LayoutInSlices>();
    layout->call = call;
    layout->connection = std::move(connection);
    layout->id = id;
    layout->depth = depth;
    layout->names = names;
    layout->menu = menu;
    layout->node = m_layoutWriter.node(id, propertiesFor(id), names, layout->size);
    listForSlices(*menu, layout->looks, layout->source, layout->rows);
    if (const auto sent = m_sent.find(id); sent != m_sent.end() && sent->second.menu.lock() == menu)
        layout->relisting.before = sent->second.rowsToRelistFrom();
    const QPointer<DBusMenuExporter> self(this);
    layout->needsUpdate = menu->observeNeedsUpdate([self, weak = std::weak_ptr(layout)] {
        if (const auto layout = weak.lock(); layout && self && !self->m_notifyingModel)
            layout->changed = true;
    });
    // Counted as a layout being written from now: changes wait for it, and the host's time with its menus
    // starts once it has it.
    ++m_layoutsBeingWritten;
    m_layoutsInSlices.push_back(layout);
    continueLater(layout, &DBusMenuExporter::continueLayout);
}

void DBusMenuExporter::listForSlices(const Menu &menu, Looks &looks, SourceBlock &source,
                                     std::vector<DBusMenuItemProperties> &rows) {
    rows = ownActionRows(menu);
    list(menu, looks, &source);
    rows.reserve(rows.size() + looks.items.size() + 1);
    m_idRegistry.reserveFor(looks.items.size());
}

void DBusMenuExporter::continueLayout(const std::shared_ptr<LayoutInSlices> &layout) {
    const auto finish = [&](DBusMenuLayoutItem answer, qsizetype bytes) {
        std::erase(m_layoutsInSlices, layout);
        letGo(std::move(layout->looks.items));
        discardGradually(std::move(layout->relisting.before));
        // Rows made before the menu was listed afresh, laid out as it is instead.
        discardGradually(std::move(layout->rows));
        sendLayout(layout->call, layout->connection, std::move(answer), bytes);
        if (layout->changed)
            m_changeCheckHeld = true;
        layoutWritten();
    };
    const auto layOutAsItIs = [&] {
        qsizetype bytes = 0;
        DBusMenuLayoutItem answer = layoutAnswer(layout->id, layout->depth, layout->names, &bytes);
        finish(std::move(answer), bytes);
    };
    const auto menu = layout->menu.lock();
    if (!menu || menuFor(layout->id) != menu) {
        // Gone from the tree meanwhile, or another menu under that id now.
        layOutAsItIs();
        return;
    }
    const std::size_t items = layout->looks.items.size();
    // Rows a check is listing again are laid out once they have taken the ids the host has: laid out
    // meanwhile, those it had yet to reach would take new ones. Where no check runs, the layout takes them.
    if (layout->nextItem < items && (isBeingChecked(layout->id) || findOrphans(layout->relisting, *menu))) {
        continueLater(layout, &DBusMenuExporter::continueLayout);
        return;
    }
    if (layout->nextItem < items) {
        const auto made = m_work.forATurn(layout->nextItem, items, [&](std::size_t from, std::size_t to) {
            if (!DBusMenuRowMaker::makeSourceRows(*menu, layout->looks.items, layout->source, from, to))
                return false;
            takeIdsInRun(layout->relisting, layout->looks, from, to);
            appendRows(layout->rows, layout->looks, from, to);
            layout->separators.look(layout->rows);
            return true;
        });
        if (!made) {
            // Listed afresh meanwhile (a folder that changed on disk), or its rows all made.
            layOutAsItIs();
            return;
        }
        layout->nextItem = *made;
        if (*made == items) {
            layout->separators.end(layout->rows);
            endWithLeftOutRow(*menu, layout->rows, layout->looks.leftOut);
            layout->node.children.reserve(qsizetype(layout->rows.size()));
        }
    } else {
        const std::span<const DBusMenuItemProperties> rows(layout->rows);
        // The submenus read with the rows of a turn: what changed in them is told at the turn's end.
        layout->nextRow = *gatheringKept([&] {
            return m_work.forATurn(layout->nextRow, rows.size(), [&](std::size_t from, std::size_t to) {
                layout->rowsLeftOut += layOutRows(layout->node, rows.subspan(from, to - from), layout->depth,
                                                  layout->names, layout->size);
                return true;
            });
        });
        if (layout->nextRow == rows.size()) {
            endWithLeftOutRow(layout->node, layout->rowsLeftOut);
            DBusMenuLayoutWriter::warnOfRowsLeftOut(layout->id, layout->size);
            remember(layout->id, menu, std::move(layout->rows), /*isRead=*/true, &layout->looks.items);
            finish(std::move(layout->node), layout->size.bytes);
            return;
        }
    }
    continueLater(layout, &DBusMenuExporter::continueLayout);
}

void DBusMenuExporter::layoutWritten() {
    --m_layoutsBeingWritten;
    answerSent();
    if (m_layoutsBeingWritten == 0 && std::exchange(m_changeCheckHeld, false))
        scheduleChangeCheck();
}

DBusMenuLayoutItem DBusMenuExporter::layout(int id, const Menu *menu, QVariantMap properties, int depth,
                                            const QStringList &names, LayoutSize &size) {
    DBusMenuLayoutItem node = m_layoutWriter.node(id, properties, names, size);
    if (!menu || depth == 0)
        return node;
    // The items stay alive until they are held: rows of a source that the menu does not keep (past the
    // most a host is given) live only as long as something holds them.
    Looks looks;
    std::vector<DBusMenuItemProperties> menuRows = rows(*menu, &looks);
    endWithLeftOutRow(node, layOutRows(node, menuRows, depth, names, size));
    if (const auto shared = menuFor(id); shared.get() == menu)
        remember(id, shared, std::move(menuRows), /*isRead=*/true, &looks.items);
    return node;
}

qsizetype DBusMenuExporter::layOutRows(DBusMenuLayoutItem &node, std::span<const DBusMenuItemProperties> rows,
                                       int depth, const QStringList &names, LayoutSize &size) {
    // The rows past the most a host is given were never made (see DBusMenuRowMaker::exportedItems).
    const int rowDepth = depth < 0 ? -1 : depth - 1;
    return m_layoutWriter.append(node, rows, size, [&](const DBusMenuItemProperties &row) {
        return layOutRow(row, rowDepth, names, size);
    });
}

DBusMenuLayoutItem DBusMenuExporter::layOutRow(const DBusMenuItemProperties &row, int depth,
                                               const QStringList &names, LayoutSize &size) {
    const DBusMenuIdRegistry::Entry *entry = m_idRegistry.entry(row.id);
    const auto item = entry ? entry->item.lock() : nullptr;
    if (item && depth != 0 && isRelistedUnbuiltSubmenu(row.id))
        openForHost(row.id);
    if (item && !item->hostedView() && item->isSubmenuDeferred()) {
        // A submenu nothing has asked for holds only the row atop it that runs the row's own action: it is
        // laid out from the row, with no menu made or watched for it, as a folder of tens of thousands of
        // files would make as many. Opened by the host, it is made and read as any other.
        DBusMenuLayoutItem child = m_layoutWriter.node(row.id, row.properties, names, size);
        if (depth != 0) {
            m_idRegistry.noteReadUnmade(row.id);
            std::vector<DBusMenuItemProperties> atop = ownActionRows(item.get(), &row.properties);
            // With nothing under it yet, the separator below that row would be out of sight: it is left
            // out, which spares the message and the host a third of a long folder's rows. It keeps its id
            // for when the submenu is made.
            if (!atop.empty())
                atop.pop_back();
            endWithLeftOutRow(child, layOutRows(child, atop, depth, names, size));
        }
        return child;
    }
    const auto submenu = item && !item->hostedView() ? item->submenu() : nullptr;
    return layout(row.id, submenu.get(), row.properties, depth, names, size);
}

void DBusMenuExporter::endWithLeftOutRow(DBusMenuLayoutItem &node, qsizetype leftOut) {
    if (leftOut > 0)
        node.children.append(
            {m_idRegistry.leftOutRowId(node.id), leftOutRow(menuFor(node.id).get(), leftOut), {}});
}

} // namespace kestrova::platform::desktop
