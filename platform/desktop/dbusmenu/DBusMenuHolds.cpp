// The rows a host may still show, kept alive and choosable, and let go of a slice at a time.
#include "platform/desktop/dbusmenu/DBusMenuExporter_p.h"

namespace kestrova::platform::desktop {

void DBusMenuExporter::hold(int id, SentMenu &sent, const SharedRows &rows, bool isRead,
                            ListedItems *listed) {
    // Any program may read the layout: a read adds to what the host may show (most often what it held
    // already), a change it is told of replaces it.
    if (!isRead)
        unhold(id, sent);
    if (rows->size() <= kRowsPerSlice || !listed) {
        holdRows(id, sent, *rows, 0, rows->size());
        return;
    }
    auto holding = std::make_shared<HoldInSlices>();
    holding->id = id;
    holding->rows = rows;
    holding->kept = std::exchange(*listed, {});
    sent.holding.push_back(holding);
    continueLater(holding, &DBusMenuExporter::continueHold);
}

void DBusMenuExporter::continueHold(const std::shared_ptr<HoldInSlices> &holding) {
    const auto sent = m_sent.find(holding->id);
    // Ended meanwhile (the host opened the menu afresh, or was told of other rows).
    if (sent == m_sent.end() || std::find(sent->second.holding.begin(), sent->second.holding.end(),
                                          holding) == sent->second.holding.end())
        return;
    const std::vector<DBusMenuItemProperties> &rows = *holding->rows;
    holding->next = *m_work.forATurn(holding->next, rows.size(), [&](std::size_t from, std::size_t to) {
        holdRows(holding->id, sent->second, rows, from, to);
        return true;
    });
    if (holding->next < rows.size()) {
        continueLater(holding, &DBusMenuExporter::continueHold);
        return;
    }
    std::erase(sent->second.holding, holding);
    letGo(std::move(holding->kept));
}

bool DBusMenuExporter::finishHolds() {
    bool any = false;
    for (auto &[id, sent] : m_sent)
        any = finishHolding(id, sent) || any;
    return any;
}

bool DBusMenuExporter::finishHolding(int id, SentMenu &sent) {
    const auto holdings = std::exchange(sent.holding, {});
    for (const auto &holding : holdings) {
        holdRows(id, sent, *holding->rows, holding->next, holding->rows->size());
        letGo(std::move(holding->kept));
    }
    return !holdings.empty();
}

void DBusMenuExporter::endHolding(SentMenu &sent) {
    for (const auto &holding : std::exchange(sent.holding, {}))
        letGo(std::move(holding->kept));
}

void DBusMenuExporter::holdRows(int id, SentMenu &sent, const std::vector<DBusMenuItemProperties> &rows,
                                std::size_t from, std::size_t to) {
    // Counted on the items' entries, which every row looks up anyway, with nothing to allocate but the
    // lists.
    for (const DBusMenuItemProperties &row : std::span(rows).subspan(from, to - from)) {
        DBusMenuIdRegistry::Entry *found = m_idRegistry.entry(row.id);
        if (!found)
            continue;
        DBusMenuIdRegistry::Entry &entry = *found;
        if (entry.holdRound != m_holdRound) {
            entry.holds = 0;
            entry.heldBy = DBusMenuIdRegistry::kHeldByNone;
            entry.holdRound = m_holdRound;
        }
        if (entry.heldBy == id && entry.holds > 0)
            continue;
        auto item = entry.item.lock();
        if (!item)
            continue;
        ++entry.holds;
        entry.heldBy = id;
        entry.heldAt = sent.held.size();
        sent.held.push_back(std::move(item));
        sent.heldIds.push_back(row.id);
    }
}

void DBusMenuExporter::unhold(int id, SentMenu &sent) {
    endHolding(sent);
    for (std::size_t index = 0; index < sent.held.size(); ++index) {
        DBusMenuIdRegistry::Entry *found = m_idRegistry.entry(sent.heldIds[index]);
        // An id another item took since (a row listed again) names what the host shows now, not this.
        if (!found || found->address != sent.held[index].get() || !isHeld(*found))
            continue;
        DBusMenuIdRegistry::Entry &entry = *found;
        --entry.holds;
        if (entry.heldBy == id)
            entry.heldBy = DBusMenuIdRegistry::kHeldByNone;
    }
    sent.heldIds = {};
    letGo(std::exchange(sent.held, {}));
}

void DBusMenuExporter::released() {
    // The ids of what went are forgotten too: an id keeps the memory of its item, and a long menu's
    // would stay until the next reading or check. What a long menu left free goes back to the system.
    forgetDeadItems();
    giveBackFreedMemorySoon();
}

void DBusMenuExporter::releaseHolds() {
    ++m_holdRound;
    // What the host read before its last opening it no longer shows: rows that did not come back by now
    // never take their ids again, and a long folder opened again and again would keep them all.
    m_idRegistry.startOpening();
    letGo(std::exchange(m_handedOn, {}));
    // Moved out first, each list whole: an item that goes may release others, whose closures may look at
    // the exporter.
    std::vector<std::vector<std::shared_ptr<MenuItem>>> released;
    std::vector<std::shared_ptr<HoldInSlices>> ended;
    for (auto &[id, sent] : m_sent) {
        if (!sent.held.empty())
            released.push_back(std::exchange(sent.held, {}));
        sent.heldIds = {};
        std::move(sent.holding.begin(), sent.holding.end(), std::back_inserter(ended));
        sent.holding.clear();
    }
    for (auto &items : released)
        letGo(std::move(items));
    for (const auto &holding : ended)
        letGo(std::move(holding->kept));
}

std::unordered_map<int, DBusMenuExporter::SentMenu>::iterator
DBusMenuExporter::forgetSent(std::unordered_map<int, SentMenu>::iterator sent) {
    unhold(sent->first, sent->second);
    // Kept only while the host may read another menu under the id; a long menu's is read afresh.
    if (!sent->second.rows->empty() && sent->second.rows->size() <= kRowsPerSlice)
        m_givenBefore.insert_or_assign(sent->first, sent->second.rows);
    return m_sent.erase(sent);
}

void DBusMenuExporter::remember(int id, const std::shared_ptr<Menu> &menu,
                                std::vector<DBusMenuItemProperties> rows, bool isRead, ListedItems *listed) {
    SentMenu &sent = m_sent[id];
    // Told before the answer or the new layout reaches the host, which applies it to the rows it holds
    // under their ids, whatever menu they were rows of (the root is made afresh for every opening).
    Changes kept;
    if (const auto given = m_givenBefore.extract(id); given && sent.rows->empty())
        addKeptRowChanges(*given.mapped(), rows, kept);
    else
        addKeptRowChanges(*sent.rows, rows, kept);
    tellKept(std::move(kept));
    if (!menu->isAwaitingContents())
        sent.relistFrom = nullptr;
    else if (!sent.relistFrom && sent.menu.lock() == menu && !sent.rows->empty())
        sent.relistFrom = sent.rows;
    if (auto showEveryRow = everyRowShownBy(*menu))
        sent.showEveryRow = std::move(showEveryRow);
    auto shared = std::make_shared<const std::vector<DBusMenuItemProperties>>(std::move(rows));
    hold(id, sent, shared, /*isRead=*/true, listed);
    // Any program may read the layout: read before a change is told, the rows from before are what the
    // others still have.
    if (isRead && !sent.toldRows && sent.menu.lock() == menu && isChangeUntold(id)) {
        sent.toldRows = std::exchange(sent.rows, std::move(shared));
        sent.toldRevision = std::exchange(sent.revision, ++m_rowsRevisions);
    } else {
        if (!isRead)
            sent.isReaderLeftBehind = false;
        else if (sent.toldRows && sent.menu.lock() == menu && !sameIds(*sent.rows, *shared))
            sent.isReaderLeftBehind = true;
        replaceRows(sent, std::move(shared));
    }
    if (isRead)
        offerDeeperSubmenusAhead(id);
    if (sent.menu.lock() == menu && sent.needsUpdate.isActive())
        return;
    sent.menu = menu;
    const QPointer<DBusMenuExporter> self(this);
    sent.needsUpdate = menu->observeNeedsUpdate([self] {
        if (self && !self->m_notifyingModel)
            self->scheduleChangeCheck();
    });
    sent.filled = menu->observeAwaitingContents([self](bool isAwaiting) {
        if (self && !isAwaiting)
            self->scheduleChangeCheck();
    });
}

bool DBusMenuExporter::isChangeUntold(int id) const {
    return m_changeCheckPending || m_changeCheckHeld ||
           std::any_of(m_checksInSlices.begin(), m_checksInSlices.end(),
                       [id](const auto &check) { return check->id == id; });
}

} // namespace kestrova::platform::desktop
