#include "platform/desktop/dbusmenu/DBusMenuExporter.h"
#include "platform/desktop/dbusmenu/DBusMenuExporter_p.h"

#include "platform/desktop/dbusmenu/DBusMenuAdaptor.h"

namespace kestrova::platform::desktop {

Q_LOGGING_CATEGORY(lcDBusMenu, "kestrova.platform.desktop.dbusmenu")

DBusMenuExporter::DBusMenuExporter(QDBusConnection connection, QString objectPath, QObject *parent)
    : QObject(parent)
    , m_connection(std::move(connection))
    , m_objectPath(std::move(objectPath)) {
    m_hostLease.setSingleShot(true);
    m_hostLease.setInterval(kHostMenuLease);
    connect(&m_hostLease, &QTimer::timeout, this, &DBusMenuExporter::hostLeaseEnded);
}

DBusMenuExporter::DBusMenuExporter(QDBusConnection connection, QString objectPath,
                                   const std::shared_ptr<Menu> &root, QObject *parent)
    : DBusMenuExporter(std::move(connection), std::move(objectPath), parent) {
    m_root = root;
    registerObject();
}

DBusMenuExporter::DBusMenuExporter(QDBusConnection connection, QString objectPath, RootProvider provider,
                                   QObject *parent)
    : DBusMenuExporter(std::move(connection), std::move(objectPath), parent) {
    m_provider = std::move(provider);
    registerObject();
}

DBusMenuExporter::~DBusMenuExporter() {
    // The items a check holds go while the exporter is whole: their closures may look at it.
    std::exchange(m_checksInSlices, {}).clear();
    // A host waiting for an answer gets one: the menu goes with the object.
    for (const auto &pending : std::exchange(m_pendingAnswers, {})) {
        pending->filled.clear();
        pending->connection.send(pending->call.createReply(replyArguments(*pending, {})));
    }
    for (const auto &layout : std::exchange(m_layoutsInSlices, {})) {
        layout->connection.send(layout->call.createReply(
            {m_revision, QVariant::fromValue(DBusMenuLayoutItem{layout->id, {}, {}})}));
    }
    // Rows the host was given go first: a menu that lives only through them has no owner left to tell.
    releaseHolds();
    if (m_release.letGoOfAll())
        giveBackFreedMemorySoon();
    // The host's menu goes with the object: the model must not stay open, or it would never open again.
    closeAll();
    if (m_registered)
        m_connection.unregisterObject(m_objectPath);
}

void DBusMenuExporter::registerObject() {
    registerDBusMenuTypes();
    m_adaptor = new DBusMenuAdaptor(this);
    m_registered = m_connection.isConnected() &&
                   m_connection.registerObject(m_objectPath, this, QDBusConnection::ExportAdaptors);
    if (!m_registered)
        qCWarning(lcDBusMenu) << "Could not export the menu at" << m_objectPath;
}

std::shared_ptr<Menu> DBusMenuExporter::root() {
    if (auto menu = m_root.lock())
        return menu;
    // A host may read the layout before it ever opens the menu.
    if (m_provider && !m_providedRoot)
        rebuildRoot();
    return m_root.lock();
}

void DBusMenuExporter::rebuildRoot() {
    if (!m_provider)
        return;
    closeAll();
    releaseHolds();
    m_providedRoot = m_provider();
    m_root = m_providedRoot;
}

void DBusMenuExporter::keepRootFilled(bool isChangeCheck) {
    if (!isChangeCheck)
        m_isRootFilledForCheck = false;
    const auto menu = m_root.lock();
    // A menu whose rows are still to come is built again once they are there.
    if (!m_provider || !menu || menu->isOpen() || !menu->isEmpty() || menu->isAwaitingContents())
        return;
    m_notifyingModel = true;
    m_providedRoot = m_provider();
    m_notifyingModel = false;
    m_root = m_providedRoot;
    m_isRootFilledForCheck = isChangeCheck;
    if (m_providedRoot && !(isChangeCheck && isCheckedInSlices(0, *m_providedRoot)))
        keepIdsOfRelistedRows(m_providedRoot);
}

void DBusMenuExporter::giveRootBackAfterCheck() {
    const auto menu = m_root.lock();
    if (!std::exchange(m_isRootFilledForCheck, false) || !menu || menu->isOpen() ||
        menu->isAwaitingContents())
        return;
    menu->releaseAllItemsGradually();
}

void DBusMenuExporter::hostRequestArrived() {
    if (calledFromDBus())
        openedBy(message().service());
    keepRootFilled();
    renewHostLease();
}

void DBusMenuExporter::rootReadBy(const QString &reader, bool readsOneLevel) {
    std::erase_if(m_rootReadings, [&](const RootReading &reading) { return reading.reader == reader; });
    if (m_rootReadings.size() == kRootReadingsKept)
        m_rootReadings.erase(m_rootReadings.begin());
    m_rootReadings.push_back({reader, readsOneLevel});
    if (m_opener.isEmpty() || m_opener == reader)
        followHostsReading(readsOneLevel);
}

void DBusMenuExporter::openedBy(const QString &opener) {
    m_opener = opener;
    // An opener whose reading is not known (it never read the root, or read it long ago) leaves the way as
    // it is until it reads the root.
    const auto reading = std::find_if(m_rootReadings.begin(), m_rootReadings.end(),
                                      [&](const RootReading &reading) { return reading.reader == opener; });
    if (reading != m_rootReadings.end())
        followHostsReading(reading->readsOneLevel);
}

void DBusMenuExporter::followHostsReading(bool readsOneLevel) {
    m_hostReadsOneLevel = readsOneLevel;
    m_layoutWriter.setNamesVisibility(readsOneLevel);
}

void DBusMenuExporter::hostLeaseEnded() {
    if (m_openMenus.empty())
        return;
    // The host cannot ask for anything while it waits for us (the rows of a long folder still to come, or
    // its layout still being written): its time counts from when it has its answer.
    if (!m_pendingAnswers.empty() || m_layoutsBeingWritten > 0) {
        m_hostLease.start();
        return;
    }
    // The host has been quiet for a while: whether it still shows the menu or dismissed it without a word,
    // the model is not held open on its say-so. What it shows stays choosable (see hold).
    closeAll();
    scheduleChangeCheck();
}

void DBusMenuExporter::renewHostLease() {
    if (!m_openMenus.empty())
        m_hostLease.start();
}

void DBusMenuExporter::answerSent() {
    if (m_pendingAnswers.empty() && m_layoutsBeingWritten == 0)
        renewHostLease();
}

QVariantMap DBusMenuExporter::propertiesFor(int id) {
    if (id == 0)
        return {{kChildrenDisplay, QStringLiteral("submenu")}};
    if (const auto owner = madeRowOwner(id)) {
        const DBusMenuIdRegistry::MadeRows &made = m_idRegistry.madeRowsOf(*m_idRegistry.ownerOfMadeRow(id));
        // The row that runs the owner's action heads its submenu; further lines follow the owner.
        const bool headsSubmenu = id == made.ownAction || id == made.ownActionSeparator;
        return rowIn(headsSubmenu ? owner->submenu().get() : owner->menu(), id);
    }
    if (const auto menu = menuEndedBy(id)) {
        // As the host was given it, counted then; the count changes as a change check finds.
        if (const auto sent = m_sent.find(*m_idRegistry.menuOfLeftOutRow(id));
            sent != m_sent.end() && !sent->second.rows->empty() && sent->second.rows->back().id == id)
            return sent->second.rows->back().properties;
        return rowIn(menu.get(), id);
    }
    const auto item = itemFor(id);
    // Whether a separator shows depends on its neighbours.
    if (item && item->isSeparator())
        return rowIn(item->menu(), id);
    return item ? m_rowMaker.properties(*item, !item->isHidden()) : QVariantMap();
}

void DBusMenuExporter::fail(const QString &message) {
    if (calledFromDBus())
        sendErrorReply(QDBusError::InvalidArgs, message);
}

uint DBusMenuExporter::GetLayout(int parentId, int recursionDepth, const QStringList &propertyNames,
                                 DBusMenuLayoutItem &layoutItem) {
    if (parentId == 0 && calledFromDBus() && m_beforeRootRead)
        m_beforeRootRead();
    const auto rootBefore = m_root.lock();
    const bool wasAwaiting = rootBefore && rootBefore->isAwaitingContents();
    keepRootFilled();
    if (recursionDepth < -1) {
        fail(QStringLiteral("The recursion depth must be -1 (all) or more, not %1.").arg(recursionDepth));
        return m_revision;
    }
    forgetDeadItems();
    if (calledFromDBus() && parentId == 0)
        rootReadBy(message().service(), recursionDepth > 0);
    if ((m_hostReadsOneLevel || isRelistedUnbuiltSubmenu(parentId)) && calledFromDBus() &&
        isUnbuiltSubmenu(parentId))
        openForHost(parentId);
    const auto menu = menuFor(parentId);
    if (!isKnownId(parentId)) {
        fail(QStringLiteral("The menu has no item %1.").arg(parentId));
        return m_revision;
    }
    // A host may read a menu it does not show, with rows still to come (a folder being listed, made for
    // this reading or refilled after a choice): it is answered once they are there, or with what there is
    // after the longest wait and told of the rest. A host that caches draws its next opening from this
    // answer at once, and a menu drawn short above a bottom panel does not grow. A menu the host is
    // opening has its answer from AboutToShow; reading builds no submenu.
    const bool isShowing = menu && menu == rootBefore && wasAwaiting && menu->isOpen();
    const bool isMadeForReading = parentId == 0 && menu && !isShowing;
    if (isMadeForReading && calledFromDBus() && answersWhenFilled({{parentId, menu}}, {}))
        return m_revision;
    if (calledFromDBus() && laysOutInSlices(menu.get(), recursionDepth)) {
        setDelayedReply(true);
        answerLayout(message(), connection(), parentId, recursionDepth, propertyNames);
        return m_revision;
    }
    qsizetype bytes = 0;
    DBusMenuLayoutItem answer = layoutAnswer(parentId, recursionDepth, propertyNames, &bytes);
    if (calledFromDBus() && bytes >= kLayoutWrittenAsideBytes) {
        setDelayedReply(true);
        sendLayout(message(), connection(), std::move(answer), bytes);
        return m_revision;
    }
    layoutItem = std::move(answer);
    return m_revision;
}

DBusMenuItemPropertiesList DBusMenuExporter::GetGroupProperties(const QList<int> &ids,
                                                                const QStringList &propertyNames) {
    keepRootFilled();
    if (ids.size() > kMaxGroupSize) {
        fail(QStringLiteral("At most %1 items can be asked for at once.").arg(kMaxGroupSize));
        return {};
    }
    DBusMenuItemPropertiesList answer;
    qsizetype bytes = 0;
    for (const int id : ids) {
        if (!isKnownId(id))
            continue;
        QVariantMap properties = filtered(propertiesFor(id), propertyNames);
        DBusMenuLayoutWriter::countIn(properties, bytes);
        if (bytes > kMostLayoutBytes)
            break;
        answer.append({id, std::move(properties)});
    }
    return answer;
}

QDBusVariant DBusMenuExporter::GetProperty(int id, const QString &name) {
    keepRootFilled();
    if (!isKnownId(id)) {
        fail(QStringLiteral("The menu has no item %1.").arg(id));
        return {};
    }
    QVariant value = propertiesFor(id).value(name);
    if (!value.isValid())
        value = defaultProperties().value(name);
    if (!value.isValid()) {
        fail(QStringLiteral("Menu items have no property \"%1\".").arg(name));
        return {};
    }
    return QDBusVariant(value);
}

void DBusMenuExporter::Event(int id, const QString &eventId, const QDBusVariant &data, uint timestamp) {
    Q_UNUSED(data);
    Q_UNUSED(timestamp);
    const bool canAnswerLater = calledFromDBus() && eventId == QLatin1String("opened");
    hostRequestArrived();
    const bool handled = handleEvent(id, eventId);
    if (!handled) {
        fail(QStringLiteral("The menu has no item %1.").arg(id));
        return;
    }
    if (canAnswerLater) {
        if (const auto menu = menuFor(id))
            answersWhenFilled({{id, menu}}, {});
    }
}

QList<int> DBusMenuExporter::EventGroup(const DBusMenuEventList &events) {
    if (events.size() > kMaxGroupSize) {
        fail(QStringLiteral("At most %1 events can be sent at once.").arg(kMaxGroupSize));
        return {};
    }
    const bool canAnswerLater = calledFromDBus();
    hostRequestArrived();
    QList<int> idErrors;
    std::vector<std::pair<int, std::shared_ptr<Menu>>> opened;
    for (const DBusMenuEvent &event : events) {
        if (!handleEvent(event.id, event.eventId))
            idErrors.append(event.id);
        else if (event.eventId == QLatin1String("opened"))
            if (auto menu = menuFor(event.id))
                opened.emplace_back(event.id, std::move(menu));
    }
    if (!events.isEmpty() && idErrors.size() == events.size())
        fail(QStringLiteral("The menu has none of the items of the events."));
    else if (canAnswerLater)
        answersWhenFilled(opened, idErrors);
    return idErrors;
}

bool DBusMenuExporter::handleEvent(int id, const QString &eventId) {
    if (madeRowOwner(id)) {
        // A made row is chosen as the row it stands for; the separator of the row that runs a submenu's
        // owner takes nothing.
        const int ownerId = *m_idRegistry.ownerOfMadeRow(id);
        if (eventId == QLatin1String("clicked") && m_idRegistry.madeRowsOf(ownerId).ownActionSeparator != id)
            return handleEvent(ownerId, eventId);
        return true;
    }
    if (const auto menu = menuEndedBy(id)) {
        if (eventId != QLatin1String("clicked"))
            return true;
        auto showEveryRow = everyRowShownBy(*menu);
        if (const auto sent = m_sent.find(*m_idRegistry.menuOfLeftOutRow(id));
            !showEveryRow && sent != m_sent.end())
            showEveryRow = sent->second.showEveryRow;
        if (showEveryRow)
            runChosen(std::move(showEveryRow));
        return true;
    }
    const auto item = id == 0 ? nullptr : itemFor(id);
    if (id != 0 && !item)
        return false;
    m_layoutWriter.hostSaid(id, eventId);
    if (eventId == QLatin1String("opened")) {
        // The root is not made afresh here: the host shows the layout it already has, and its clicks
        // name the rows of that layout.
        if (const auto menu = menuFor(id)) {
            const bool wasOpen = menu->isOpen();
            open(menu);
            // A long menu listed afresh keeps the ids the host shows in a change check (see open).
            if (!wasOpen && laysOutInSlices(menu.get(), -1))
                scheduleChangeCheck();
        }
        return true;
    }
    if (eventId == QLatin1String("closed")) {
        if (const auto menu = menuFor(id))
            close(*menu);
        return true;
    }
    if (eventId != QLatin1String("clicked") || !item || item->isSeparator() || item->hostedView() ||
        !item->isEnabled() || !item->hasAction())
        return true;
    runChosen([item] { item->performAction(); });
    return true;
}

void DBusMenuExporter::runChosen(std::function<void()> action) {
    // The host waits for its call: the action (which may show a window or an alert) runs on a later turn,
    // after the model heard that its menus closed, as it does for the presenter's menus.
    QTimer::singleShot(0, this, [this, action = std::move(action)] {
        closeAll();
        const QPointer<DBusMenuExporter> self(this);
        action();
        if (self)
            self->scheduleChangeCheck();
    });
}

void DBusMenuExporter::open(const std::shared_ptr<Menu> &menu) {
    if (menu->isOpen())
        return;
    // The host opens the menu afresh: what it showed before is no longer its to choose.
    if (menu == m_root.lock())
        releaseHolds();
    m_notifyingModel = true;
    menu->menuNeedsUpdate();
    menu->menuWillOpen();
    m_notifyingModel = false;
    // A long menu's rows listed again, or the rows of a menu that was long when the host read it, keep
    // their ids a slice at a time, in what follows the opening: the answer to the host (see
    // answersWhenFilled), or a change check.
    if (const auto sent = std::find_if(m_sent.begin(), m_sent.end(),
                                       [&](const auto &entry) { return entry.second.menu.lock() == menu; });
        sent != m_sent.end() && !isCheckedInSlices(sent->first, *menu))
        keepIdsOfRelistedRows(menu, sent->second);
    std::erase_if(m_openMenus, [](const OpenMenu &open) { return open.menu.expired(); });
    const QPointer<DBusMenuExporter> self(this);
    m_openMenus.push_back({menu, menu->observeOpenState([self, closed = menu.get()](bool isOpen) {
                               // Closed by someone else (our own popup took the menu over).
                               if (self && !isOpen)
                                   self->close(*closed);
                           })});
    m_hostLease.start();
}

void DBusMenuExporter::close(const Menu &menu) {
    // The menu and every open menu below it, deepest first.
    std::vector<std::shared_ptr<Menu>> closing;
    std::erase_if(m_openMenus, [&](const OpenMenu &entry) {
        const auto open = entry.menu.lock();
        if (!open)
            return true;
        for (const Menu *ancestor = open.get(); ancestor; ancestor = ancestor->supermenu()) {
            if (ancestor == &menu) {
                closing.push_back(open);
                return true;
            }
        }
        return false;
    });
    for (auto it = closing.rbegin(); it != closing.rend(); ++it)
        (*it)->menuDidClose();
}

void DBusMenuExporter::closeAll() {
    auto open = std::exchange(m_openMenus, {});
    for (auto it = open.rbegin(); it != open.rend(); ++it) {
        it->closing.cancel();
        if (const auto menu = it->menu.lock())
            menu->menuDidClose();
    }
}

bool DBusMenuExporter::AboutToShow(int id) {
    // Answered later where the host waits for a reply of its own.
    const bool canAnswerLater = calledFromDBus();
    hostRequestArrived();
    const auto menu = openForHost(id);
    if (!menu || (canAnswerLater && answersWhenFilled({{id, menu}}, {}, /*isShowing=*/true)))
        return false;
    if (isCheckedInSlices(id, *menu))
        keepIdsOfRelistedRows(menu);
    const bool changed = announceShown(id, menu);
    offerSubmenusAheadOnceRead(id, changed);
    if (changed && canAnswerLater && m_hostReadsOneLevel) {
        setDelayedReply(true);
        connection().send(message().createReply(true));
        tellReadForTheAnswer({id});
    }
    return changed;
}

void DBusMenuExporter::tellReadForTheAnswer(const QList<int> &ids) {
    // A host that reads a level at a time (Qt's importer: KDE Plasma's, LXQt's) reads a menu whose
    // AboutToShow answered true and skips the next LayoutUpdated of it, taken as the one that tells of
    // that reading: told before the answer, it skipped the next real change (a file's dates, come after
    // the submenu was made). Its skip is this one, sent after the answer.
    if (!m_hostReadsOneLevel)
        return;
    for (const int id : ids)
        Q_EMIT m_adaptor->LayoutUpdated(m_revision, id);
}

void DBusMenuExporter::offerSubmenusAhead(int id, int level) {
    const auto sent = m_sent.find(id);
    if (!m_hostReadsOneLevel || sent == m_sent.end())
        return;
    // The host keeps what it read under an id, and the ids of rows that come back at the next opening are
    // kept: a row is offered once. Ids that went are let go now and then.
    if (m_offeredAhead.size() + m_offeringMenus.size() > std::size_t(kMaxGroupSize)) {
        std::erase_if(m_offeredAhead, [this](const auto &offered) { return !isKnownId(offered.first); });
        std::erase_if(m_offeringMenus, [this](const auto &offering) { return !isKnownId(offering.first); });
    }
    std::vector<int> offered;
    for (const DBusMenuItemProperties &row : *sent->second.rows) {
        if (offered.size() == kSubmenusOfferedAhead)
            break;
        if (row.properties.value(kChildrenDisplay).toString() == QLatin1String("submenu") &&
            !m_sent.contains(row.id) && m_offeredAhead.try_emplace(row.id, OfferedAhead{level, id}).second)
            offered.push_back(row.id);
    }
    if (offered.empty())
        return;
    // A long menu scrolls in the host's drawing: the rows below a screen's worth are offered in turn, an
    // offer at a time, so that the host's reading of them never holds up what the person asks for.
    m_offeredAhead[offered.back()].isLastOfOffer = true;
    ++m_revision;
    for (const int row : offered)
        Q_EMIT m_adaptor->LayoutUpdated(m_revision, row);
}

void DBusMenuExporter::offerSubmenusAheadOnceRead(int id, bool isToBeRead) {
    m_offeringMenus.try_emplace(id, 1);
    // A host drops what it reads of a submenu whose row it does not have yet, and may read it before the
    // menu that has the row: rows it is to read are offered when it has read them.
    if (!isToBeRead)
        offerSubmenusAhead(id);
}

void DBusMenuExporter::offerDeeperSubmenusAhead(int id) {
    if (const auto offered = m_offeredAhead.find(id); offered != m_offeredAhead.end()) {
        const OfferedAhead read = offered->second;
        offered->second.isLastOfOffer = false;
        // A submenu read because it was offered holds rows whose submenus the person reaches through it
        // (the files of a folder listed in the application's own menu): those are offered in turn, a level
        // deeper.
        if (read.level < kLevelsOfferedAhead)
            m_offeringMenus.try_emplace(id, read.level + 1);
        if (read.isLastOfOffer)
            offerSubmenusAhead(read.menu, read.level);
    }
    // Every reading of a menu whose rows are offered offers the rows new to the host (a file added, rows
    // listed again under new ids).
    if (const auto offering = m_offeringMenus.find(id); offering != m_offeringMenus.end())
        offerSubmenusAhead(id, offering->second);
}

bool DBusMenuExporter::isRelistedUnbuiltSubmenu(int id) {
    return m_relistedSubmenus.contains(id) && isUnbuiltSubmenu(id);
}

bool DBusMenuExporter::isUnbuiltSubmenu(int id) {
    const auto item = id == 0 ? nullptr : itemFor(id);
    if (!item || item->hostedView() || !item->hasLazySubmenu())
        return false;
    // Its rows given back when it closed, or never made.
    return item->isSubmenuDeferred() || (!item->submenu()->isOpen() && item->submenu()->isEmpty());
}

bool DBusMenuExporter::answersWhenFilled(const std::vector<std::pair<int, std::shared_ptr<Menu>>> &menus,
                                         const QList<int> &idErrors, bool isShowing) {
    auto pending = std::make_shared<PendingAnswer>(message(), connection(), m_revision);
    for (const auto &[id, menu] : menus)
        pending->menus.emplace_back(id, menu);
    // A long menu the host is about to show is looked at over turns (see answerPending).
    const bool isLong = isShowing && std::any_of(menus.begin(), menus.end(), [this](const auto &entry) {
                            return isCheckedInSlices(entry.first, *entry.second);
                        });
    if (!pending->isWaiting() && !isLong)
        return false;
    setDelayedReply(true);
    pending->idErrors = idErrors;
    if (!pending->isWaiting()) {
        m_pendingAnswers.push_back(pending);
        answerPending(pending);
        return true;
    }
    const std::weak_ptr<PendingAnswer> weak = pending;
    const QPointer<DBusMenuExporter> self(this);
    for (const auto &[id, menu] : menus) {
        pending->filled.push_back(menu->observeAwaitingContents([self, weak](bool isAwaiting) {
            if (isAwaiting || !self)
                return;
            // On a later turn: the rows come while the model builds the menu, which is complete only then.
            QTimer::singleShot(0, self, [self, weak] {
                const auto pending = weak.lock();
                if (self && pending && !pending->isWaiting())
                    self->answerPending(pending);
            });
        }));
    }
    pending->bound.setSingleShot(true);
    connect(&pending->bound, &QTimer::timeout, this, [this, weak] {
        if (const auto pending = weak.lock())
            answerPending(pending);
    });
    pending->bound.start(kLongestAnswerDelay);
    m_pendingAnswers.push_back(std::move(pending));
    return true;
}

void DBusMenuExporter::answerPending(const std::shared_ptr<PendingAnswer> &pending) {
    if (pending->isAnswering ||
        std::find(m_pendingAnswers.begin(), m_pendingAnswers.end(), pending) == m_pendingAnswers.end())
        return;
    pending->isAnswering = true;
    pending->filled.clear();
    pending->bound.stop();
    const QString &member = pending->call.member();
    if (member == QLatin1String("GetLayout")) {
        std::erase(m_pendingAnswers, pending);
        // Laid out as it is now; rows still to come are announced once they are there (see remember).
        const QVariantList in = pending->call.arguments();
        answerLayout(pending->call, pending->connection, in.value(0).toInt(), in.value(1).toInt(),
                     in.value(2).toStringList());
        answerSent();
        return;
    }
    const bool isShowing = member.startsWith(QLatin1String("AboutToShow"));
    for (const auto &[id, opened] : pending->menus) {
        const auto menu = menuFor(id);
        if (!menu)
            continue;
        bool needsUpdate = m_revision != pending->revision;
        if (menu->isAwaitingContents()) {
            // Out of time: the host shows what there is and hears of the rows as they come.
            Looks looks;
            std::vector<DBusMenuItemProperties> shown = rows(*menu, &looks);
            remember(id, menu, std::move(shown), /*isRead=*/true, &looks.items);
            needsUpdate = true;
        } else if (isShowing && isCheckedInSlices(id, *menu)) {
            // A long menu is looked at over turns, as its layout is made, its rows listed again keeping
            // the ids the host has (see open); the host has its answer then.
            ++pending->checks;
            startCheck(id, menu, /*keepsIds=*/true,
                       [this, pending, id = id, menu](std::vector<DBusMenuItemProperties> *now,
                                                      Comparison *comparison, ListedItems *listed) {
                           // Replaced meanwhile, or told of a change since it asked: the host reads it again.
                           if (!now || announceShown(id, menu, std::move(*now), comparison, listed) ||
                               m_revision != pending->revision)
                               pending->updatesNeeded.append(id);
                           if (--pending->checks == 0)
                               replyToPending(pending);
                       });
            continue;
        } else if (isShowing) {
            // Listed while the host waited: the rows that came back keep the ids it has.
            keepIdsOfRelistedRows(menu);
            needsUpdate = announceShown(id, menu) || needsUpdate;
        } else {
            scheduleChangeCheck();
        }
        if (needsUpdate)
            pending->updatesNeeded.append(id);
    }
    if (pending->checks == 0)
        replyToPending(pending);
}

void DBusMenuExporter::replyToPending(const std::shared_ptr<PendingAnswer> &pending) {
    std::erase(m_pendingAnswers, pending);
    for (const auto &[id, menu] : pending->menus) {
        if (pending->call.member() == QLatin1String("AboutToShow"))
            offerSubmenusAheadOnceRead(id, pending->updatesNeeded.contains(id));
    }
    pending->connection.send(pending->call.createReply(replyArguments(*pending, pending->updatesNeeded)));
    if (pending->call.member() == QLatin1String("AboutToShow"))
        tellReadForTheAnswer(pending->updatesNeeded);
    answerSent();
}

QVariantList DBusMenuExporter::replyArguments(const PendingAnswer &pending, const QList<int> &updatesNeeded) {
    const QString &member = pending.call.member();
    if (member == QLatin1String("AboutToShow"))
        return {!updatesNeeded.isEmpty()};
    if (member == QLatin1String("AboutToShowGroup"))
        return {QVariant::fromValue(updatesNeeded), QVariant::fromValue(pending.idErrors)};
    if (member == QLatin1String("EventGroup"))
        return {QVariant::fromValue(pending.idErrors)};
    return {};
}

std::shared_ptr<Menu> DBusMenuExporter::openForHost(int id) {
    if (!isKnownId(id)) {
        fail(QStringLiteral("The menu has no item %1.").arg(id));
        return nullptr;
    }
    // The menu is made afresh for every opening.
    if (id == 0)
        rebuildRoot();
    const auto menu = menuFor(id);
    if (menu)
        open(menu);
    return menu;
}

bool DBusMenuExporter::announceShown(int id, const std::shared_ptr<Menu> &menu) {
    return announceShown(id, menu, rows(*menu));
}

bool DBusMenuExporter::announceShown(int id, const std::shared_ptr<Menu> &menu,
                                     std::vector<DBusMenuItemProperties> now, const Comparison *given,
                                     ListedItems *listed) {
    const auto sent = m_sent.find(id);
    const bool leftBehind = sent != m_sent.end() && leavesReadersBehind(sent->second, now, given);
    given = sent == m_sent.end() ? nullptr : Comparison::comparedWith(given, sent->second.revision);
    const bool changed = sent == m_sent.end()               ? !now.empty()
                         : sent->second.menu.lock() != menu ? true
                         : leftBehind                       ? true
                         : given                            ? given->idsDiffer || given->looksDiffer
                                                            : !sameRows(*sent->second.rows, now);
    // A host that caches would show an empty root until it asks again.
    if (!changed || (id == 0 && now.empty())) {
        discardGradually(std::move(now));
        return false;
    }
    // Told by the answer; the signal is for hosts that only listen to it.
    remember(id, menu, std::move(now), /*isRead=*/false, listed);
    ++m_revision;
    Q_EMIT m_adaptor->LayoutUpdated(m_revision, id);
    return true;
}

QList<int> DBusMenuExporter::AboutToShowGroup(const QList<int> &ids, QList<int> &idErrors) {
    if (ids.size() > kMaxGroupSize) {
        fail(QStringLiteral("At most %1 items can be asked for at once.").arg(kMaxGroupSize));
        return {};
    }
    const bool canAnswerLater = calledFromDBus();
    hostRequestArrived();
    std::vector<std::pair<int, std::shared_ptr<Menu>>> opened;
    for (const int id : ids) {
        if (!isKnownId(id)) {
            idErrors.append(id);
            continue;
        }
        if (auto menu = openForHost(id))
            opened.emplace_back(id, std::move(menu));
    }
    if (canAnswerLater && answersWhenFilled(opened, idErrors, /*isShowing=*/true))
        return {};
    QList<int> updatesNeeded;
    for (const auto &[id, menu] : opened) {
        if (isCheckedInSlices(id, *menu))
            keepIdsOfRelistedRows(menu);
        if (announceShown(id, menu))
            updatesNeeded.append(id);
    }
    return updatesNeeded;
}

void DBusMenuExporter::setMostRowsPerMenu(qsizetype rows, qsizetype roomForSubmenuInPlace) {
    if (rows == m_rowMaker.mostRowsPerMenu() && roomForSubmenuInPlace == m_rowMaker.roomForSubmenuInPlace())
        return;
    m_rowMaker.setMostRowsPerMenu(rows, roomForSubmenuInPlace);
    if (!m_sent.empty())
        scheduleChangeCheck();
}

void DBusMenuExporter::requestActivation() {
    Q_EMIT m_adaptor->ItemActivationRequested(0, 0);
}

} // namespace kestrova::platform::desktop
