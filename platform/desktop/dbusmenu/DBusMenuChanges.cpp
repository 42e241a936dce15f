// What changed in the menus the host read since it read them, looked for over turns, and how the host is
// told.
#include "platform/desktop/dbusmenu/DBusMenuExporter_p.h"

#include "platform/desktop/dbusmenu/DBusMenuAdaptor.h"

namespace kestrova::platform::desktop {

bool DBusMenuExporter::isCheckedInSlices(int id, const Menu &menu) const {
    // A folder listed afresh may have few rows yet, or many more.
    const auto sent = m_sent.find(id);
    return laysOutInSlices(&menu, -1) || (sent != m_sent.end() && sent->second.rows->size() > kRowsPerSlice);
}

void DBusMenuExporter::scheduleChangeCheck() {
    if (m_changeCheckPending)
        return;
    m_changeCheckPending = true;
    // On a later turn: the model announces a change before it makes it, and several changes come together.
    QTimer::singleShot(0, this, [this] {
        m_changeCheckPending = false;
        announceChanges();
    });
}

void DBusMenuExporter::announceChanges() {
    if (m_layoutsBeingWritten > 0) {
        m_changeCheckHeld = true;
        return;
    }
    forgetDeadItems();
    keepRootFilled(/*isChangeCheck=*/true);
    Changes changes;
    for (auto it = m_sent.begin(); it != m_sent.end();) {
        const auto menu = menuFor(it->first);
        if (!menu || menu != it->second.menu.lock()) {
            // Gone from the tree, or the row has another submenu now: the host's copy is stale (a new root
            // is announced once it has rows).
            if (it->first == 0 ? !menu || !rows(*menu).empty() : bool(menu))
                changes.changedMenus.push_back(it->first);
            it = forgetSent(it);
            continue;
        }
        // Rows still to come: the host hears of the menu once it is complete. A lazy submenu that gave its
        // rows back as it closed lists them afresh when it opens again: the host keeps the rows it read,
        // which it shows at once on that opening, in a place chosen by their size.
        if (menu->isAwaitingContents() ||
            (it->first != 0 && !menu->isOpen() && menu->isEmpty() && menu->supermenuItem() &&
             menu->supermenuItem()->hasLazySubmenu())) {
            ++it;
            continue;
        }
        if (const auto checking = std::find_if(m_checksInSlices.begin(), m_checksInSlices.end(),
                                               [&](const auto &check) { return check->id == it->first; });
            checking != m_checksInSlices.end()) {
            (*checking)->again = true;
            ++it;
            continue;
        }
        if (isCheckedInSlices(it->first, *menu)) {
            startChangeCheck(it->first, menu);
            ++it;
            continue;
        }
        // A menu that listed its rows afresh (a folder that changed on disk) keeps the ids of those that
        // came back.
        Looks looks;
        keepIdsOfRelistedRows(menu, it->second, &looks);
        compareWithSent(it->first, it->second, rows(*menu, &looks), changes);
        ++it;
    }
    tell(changes);
}

bool DBusMenuExporter::leavesReadersBehind(SentMenu &sent, const std::vector<DBusMenuItemProperties> &now,
                                           const Comparison *given) {
    const bool isLeftBehind = std::exchange(sent.isReaderLeftBehind, false);
    if (!sent.toldRows)
        return isLeftBehind;
    SharedRows toldRows = std::exchange(sent.toldRows, nullptr);
    Comparison made;
    const Comparison &comparison = comparisonOf(*toldRows, sent.toldRevision, now, given, made);
    const bool isBehind = comparison.leavesHostBehind();
    discardGradually(std::move(toldRows));
    return isBehind || isLeftBehind;
}

const DBusMenuExporter::Comparison &
DBusMenuExporter::comparisonOf(const std::vector<DBusMenuItemProperties> &before, std::uint64_t revision,
                               const std::vector<DBusMenuItemProperties> &now, const Comparison *given,
                               Comparison &made) {
    if (const Comparison *checked = Comparison::comparedWith(given, revision))
        return *checked;
    made.compare(before, now, now.size());
    // Asked only when it decides, as a check does.
    if (made.idsDiffer && !made.looksDiffer)
        made.askKnown(before, before.size(), [this](int id) { return isKnownId(id); });
    return made;
}

void DBusMenuExporter::replaceRows(SentMenu &sent, SharedRows rows) {
    discardGradually(std::exchange(sent.rows, std::move(rows)));
    sent.revision = ++m_rowsRevisions;
}

void DBusMenuExporter::compareWithSent(int id, SentMenu &sent, std::vector<DBusMenuItemProperties> now,
                                       Changes &changes, const Comparison *given, ListedItems *listed) {
    SharedRows rowsBefore = sent.rows;
    const std::vector<DBusMenuItemProperties> &before = *rowsBefore;
    // Never an empty root: the host would show nothing at its next click.
    if (id == 0 && now.empty())
        return;
    // How the rows the host may hold differ, when another program read the menu before it was told of a
    // change: those rows are let go of as they are compared.
    Changes toldKept;
    if (sent.toldRows)
        addKeptRowChanges(*sent.toldRows, now, toldKept);
    // Another program read the menu before the host was told of this: the host reads it again.
    const bool leftBehind = leavesReadersBehind(sent, now, given);
    // Left behind, the host reads the menu again whatever the rows are: as if every row differed.
    Comparison made;
    if (leftBehind)
        made.idsDiffer = made.looksDiffer = true;
    const Comparison &comparison = leftBehind ? made : comparisonOf(before, sent.revision, now, given, made);
    const bool isSameIds = !comparison.idsDiffer;
    // Listed afresh as it was while the rows the host holds still answer: its copy is true as it is.
    if (!isSameIds && !comparison.looksDiffer && comparison.isEveryRowKnown) {
        discardGradually(std::move(now));
        return;
    }
    if (!isSameIds) {
        addKeptRowChanges(before, now, changes);
        changes.updated += toldKept.updated;
        changes.removed += toldKept.removed;
        changes.updatedBytes += toldKept.updatedBytes;
        changes.changedMenus.push_back(id);
    } else {
        const Comparison::Updates updates = comparison.updates(before, now);
        // More changed than a message holds (every picture of a long folder): the host reads the menu
        // again instead, as a layout bounded to what a message holds.
        if (changes.updatedBytes + updates.bytes > kMostLayoutBytes) {
            changes.changedMenus.push_back(id);
        } else {
            changes.updated += updates.updated;
            changes.removed += updates.removed;
            changes.updatedBytes += updates.bytes;
        }
    }
    // Told of a new layout, the host reads it again; rows it is told of are those it had.
    auto rows = std::make_shared<const std::vector<DBusMenuItemProperties>>(std::move(now));
    hold(id, sent, rows, /*isRead=*/isSameIds, listed);
    replaceRows(sent, std::move(rows));
    // These are the rows hosts have now: listed again, the menu's rows take their ids, not those of the
    // rows from before it was last listed (which lack every row that came since, a folder's new files).
    sent.relistFrom = nullptr;
    // The last reference to what the host had: freed over turns, as replaceRows would have.
    discardGradually(std::move(rowsBefore));
}

void DBusMenuExporter::addKeptRowChanges(const std::vector<DBusMenuItemProperties> &before,
                                         const std::vector<DBusMenuItemProperties> &now,
                                         Changes &changes) const {
    // A host is given a screen's worth of a menu's rows and the count of the rest (see setMostRowsPerMenu).
    // Rows of a long menu given whole would hold the loop while they are matched: those are read afresh.
    const std::size_t most =
        std::max(std::size_t(kRowsPerSlice),
                 std::size_t(std::min<qsizetype>(m_rowMaker.mostRowsPerMenu(), kMaxGroupSize)) + 1);
    if (before.size() > most || now.size() > most)
        return;
    Comparison::Updates kept = Comparison::keptRowChanges(before, now);
    // More than a message holds: the host reads the menu again, as it will.
    if (changes.updatedBytes + kept.bytes > kMostLayoutBytes)
        return;
    m_layoutWriter.keepShapeOfOpenRows(kept.updated, kept.removed);
    changes.updated += kept.updated;
    changes.removed += kept.removed;
    changes.updatedBytes += kept.bytes;
}

void DBusMenuExporter::tell(const Changes &changes) {
    if (!changes.updated.isEmpty() || !changes.removed.isEmpty())
        Q_EMIT m_adaptor->ItemsPropertiesUpdated(changes.updated, changes.removed);
    if (changes.changedMenus.empty())
        return;
    ++m_revision;
    // A host that reads the whole tree reads it all again at any of these: told of each (a long folder's
    // every file listed afresh), the Xfce panel handled them one at a time for seconds, its tray not
    // answering meanwhile.
    if (!m_hostReadsOneLevel && changes.changedMenus.size() > 1) {
        Q_EMIT m_adaptor->LayoutUpdated(m_revision, 0);
        return;
    }
    for (const int id : changes.changedMenus)
        Q_EMIT m_adaptor->LayoutUpdated(m_revision, id);
}

void DBusMenuExporter::tellKept(Changes kept) {
    if (m_gatheringKept == 0) {
        tell(kept);
        return;
    }
    // What one message holds goes, and gathering starts again.
    if (m_gatheredKept.updatedBytes + kept.updatedBytes > kMostLayoutBytes)
        tell(std::exchange(m_gatheredKept, {}));
    m_gatheredKept.updated += std::move(kept.updated);
    m_gatheredKept.removed += std::move(kept.removed);
    m_gatheredKept.updatedBytes += kept.updatedBytes;
}

std::shared_ptr<DBusMenuExporter::CheckInSlices> DBusMenuExporter::startCheck(
    int id, const std::shared_ptr<Menu> &menu, bool keepsIds,
    std::function<void(std::vector<DBusMenuItemProperties> *, Comparison *, ListedItems *)> done) {
    // One check of a menu at a time: two would list its rows again side by side, and the one behind would
    // give new ids to rows the other had yet to match with the host's.
    dropCheckOf(id);
    auto check = std::make_shared<CheckInSlices>();
    check->id = id;
    check->menu = menu;
    check->keepsIds = keepsIds;
    if (const auto sent = m_sent.find(id); sent != m_sent.end() && sent->second.menu.lock() == menu) {
        check->hasBefore = true;
        check->before = sent->second.rows;
        check->relisting.before = sent->second.rowsToRelistFrom();
        check->comparison.ofRevision = sent->second.revision;
    }
    check->done = std::move(done);
    m_checksInSlices.push_back(check);
    continueLater(check, &DBusMenuExporter::continueCheck);
    return check;
}

void DBusMenuExporter::dropCheckOf(int id) {
    const auto running = std::find_if(m_checksInSlices.begin(), m_checksInSlices.end(),
                                      [id](const auto &check) { return check->id == id; });
    if (running == m_checksInSlices.end())
        return;
    const std::shared_ptr<CheckInSlices> check = *running;
    m_checksInSlices.erase(running);
    discardGradually(std::move(check->before));
    // As for a menu that left the tree: its caller looks again, or tells the host to.
    check->done(nullptr, nullptr, nullptr);
    letGo(std::move(check->looks.items));
    discardGradually(std::move(check->rows));
    if (check->again)
        scheduleChangeCheck();
}

void DBusMenuExporter::startChangeCheck(int id, const std::shared_ptr<Menu> &menu) {
    startCheck(id, menu, /*keepsIds=*/true,
               [this, id, menu](std::vector<DBusMenuItemProperties> *now, Comparison *comparison,
                                ListedItems *listed) {
                   const auto sent = m_sent.find(id);
                   if (!now || sent == m_sent.end() || sent->second.menu.lock() != menu) {
                       // Gone from the tree, another menu under that id, or being listed afresh: the next
                       // check looks at it as it is then.
                       scheduleChangeCheck();
                       return;
                   }
                   // The host never hears of a change before the layout it applies to.
                   if (m_layoutsBeingWritten > 0) {
                       m_changeCheckHeld = true;
                       return;
                   }
                   Changes changes;
                   compareWithSent(id, sent->second, std::move(*now), changes, comparison, listed);
                   tell(changes);
                   if (id == 0 && std::find(changes.changedMenus.begin(), changes.changedMenus.end(), 0) ==
                                      changes.changedMenus.end())
                       giveRootBackAfterCheck();
               });
}

void DBusMenuExporter::continueCheck(const std::shared_ptr<CheckInSlices> &check) {
    const auto finish = [&](std::vector<DBusMenuItemProperties> *now, ListedItems *listed) {
        std::erase(m_checksInSlices, check);
        // What was found of the rows holds for the rows they were compared with (see comparedWith).
        discardGradually(std::move(check->before));
        check->done(now, now == &check->rows && check->hasBefore ? &check->comparison : nullptr, listed);
        letGo(std::move(check->looks.items));
        // Rows the check made that nobody took (the check was dropped, or is to be made again).
        discardGradually(std::move(check->rows));
        if (check->again)
            scheduleChangeCheck();
    };
    const auto menu = check->menu.lock();
    if (!menu || menuFor(check->id) != menu || menu->isAwaitingContents()) {
        finish(nullptr, nullptr);
        return;
    }
    // Listed on a turn of its own: listing a long menu is a walk over every row, and the change that asked
    // for the check may have held the loop already.
    if (!check->looks.isListed) {
        listForSlices(*menu, check->looks, check->source, check->rows);
        continueLater(check, &DBusMenuExporter::continueCheck);
        return;
    }
    if (check->keepsIds && findOrphans(check->relisting, *menu)) {
        continueLater(check, &DBusMenuExporter::continueCheck);
        return;
    }
    const std::size_t items = check->looks.items.size();
    if (check->nextItem == items) {
        // The rows made, then compared with what the host has, a slice at a time; then whether the rows it
        // has still answer, when only that decides.
        Comparison &comparison = check->comparison;
        const std::size_t count = check->rows.size();
        if (check->hasBefore && comparison.compared < count) {
            m_work.forATurn(comparison.compared, count, [&](std::size_t, std::size_t to) {
                comparison.compare(*check->before, check->rows, to);
                return true;
            });
            continueLater(check, &DBusMenuExporter::continueCheck);
            return;
        }
        if (check->hasBefore && comparison.idsDiffer && !comparison.looksDiffer &&
            comparison.known < check->before->size() &&
            comparison.askKnown(*check->before,
                                std::min(check->before->size(), comparison.known + kRowsPerSlice),
                                [this](int id) { return isKnownId(id); })) {
            continueLater(check, &DBusMenuExporter::continueCheck);
            return;
        }
        // The host was given other rows meanwhile (it read the menu, or another check told it), or others
        // still have the rows from before a change was told: compared with those too, a slice at a time,
        // rather than whole on the turn that uses what was found. Twice at most, so that a host that keeps
        // reading cannot keep the check from ending.
        if (const auto sent = m_sent.find(check->id);
            check->recompared < 2 && sent != m_sent.end() && sent->second.menu.lock() == menu) {
            const SentMenu &host = sent->second;
            const Comparison *given = check->hasBefore ? &comparison : nullptr;
            const Comparison *told =
                host.toldRows ? Comparison::comparedWith(given, host.toldRevision) : nullptr;
            // Those left behind read the menu again, whatever the host's own rows are.
            const bool isBehind = told && told->leavesHostBehind();
            SharedRows next;
            std::uint64_t revision = 0;
            if (host.toldRows && !told) {
                next = host.toldRows;
                revision = host.toldRevision;
            } else if (!isBehind && !Comparison::comparedWith(given, host.revision)) {
                next = host.rows;
                revision = host.revision;
            }
            if (next) {
                ++check->recompared;
                auto earlier = given ? std::make_shared<const Comparison>(std::move(comparison)) : nullptr;
                check->hasBefore = true;
                // What it was compared with may be the last reference to rows the host no longer has.
                discardGradually(std::exchange(check->before, std::move(next)));
                check->relisting.nextBefore = check->relisting.before->size();
                check->relisting.orphans.clear();
                comparison = Comparison{};
                comparison.ofRevision = revision;
                comparison.earlier = std::move(earlier);
                continueLater(check, &DBusMenuExporter::continueCheck);
                return;
            }
        }
        finish(&check->rows, &check->looks.items);
        return;
    }
    // Matching rows listed again with the host's costs more the fewer come back as they were (new pictures,
    // another order).
    const auto made = m_work.forATurn(check->nextItem, items, [&](std::size_t from, std::size_t to) {
        if (!DBusMenuRowMaker::makeSourceRows(*menu, check->looks.items, check->source, from, to))
            return false;
        takeIdsInRun(check->relisting, check->looks, from, to);
        appendRows(check->rows, check->looks, from, to);
        check->separators.look(check->rows);
        return true;
    });
    if (!made) {
        // Listed afresh meanwhile (a folder that changed on disk): checked again from the start, a slice
        // at a time; whole as it is now when that happens again, so that a folder that keeps changing is
        // checked all the same.
        if (!check->isRestarted) {
            std::erase(m_checksInSlices, check);
            discardGradually(std::move(check->before));
            letGo(std::move(check->looks.items));
            discardGradually(std::move(check->rows));
            const auto restarted = startCheck(check->id, menu, check->keepsIds, std::move(check->done));
            restarted->isRestarted = true;
            restarted->again = check->again;
            return;
        }
        Looks looks;
        if (const auto sent = m_sent.find(check->id); check->keepsIds && sent != m_sent.end())
            keepIdsOfRelistedRows(menu, sent->second, &looks);
        std::vector<DBusMenuItemProperties> now = rows(*menu, &looks);
        finish(&now, &looks.items);
        return;
    }
    check->nextItem = *made;
    if (check->nextItem == items) {
        check->separators.end(check->rows);
        endWithLeftOutRow(*menu, check->rows, check->looks.leftOut);
    }
    continueLater(check, &DBusMenuExporter::continueCheck);
}

} // namespace kestrova::platform::desktop
