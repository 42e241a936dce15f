#pragma once

#include "platform/desktop/dbusmenu/DBusMenuComparison.h"
#include "platform/desktop/dbusmenu/DBusMenuIdRegistry.h"
#include "platform/desktop/dbusmenu/DBusMenuItemRelease.h"
#include "platform/desktop/dbusmenu/DBusMenuLayoutWriter.h"
#include "platform/desktop/dbusmenu/DBusMenuRowMaker.h"
#include "platform/desktop/dbusmenu/DBusMenuTypes.h"
#include "platform/desktop/dbusmenu/DBusMenuWorkQueue.h"
#include "platform/observation/Subscription.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QObject>
#include <QTimer>
#include <QStringList>
#include <QVariantMap>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace kestrova::platform {
class HostedViewFactory;
class Menu;
class MenuItem;
class MenuRowSource;
} // namespace kestrova::platform

namespace kestrova::platform::desktop {

class DBusMenuAdaptor;

// Exports a platform::Menu over D-Bus as com.canonical.dbusmenu (version 3), for tray hosts that show the
// menu themselves. Like MenuPresenter, the exporter never owns the menus: it holds weak references to the
// items it has given ids (and, for a while, the rows a host may still show; see below), and an id stays
// the same for an item as long as the item lives. The root is
// either a menu the caller keeps (held weakly) or comes from a provider, asked before the host first reads
// the menu and again on every AboutToShow(0), so the menu is made afresh for each opening. (An "opened"
// event does not rebuild the root: the host already shows the rows it read, and its clicks name them. The
// model may still list its rows afresh when it hears that it opens; rows that come back as they were take
// the ids the host read, except rows whose submenu it read, which keep theirs while they live.)
//
// Hosts cache what they read and show it at once on the next click, so the layout is never empty and
// never stale: a provided root that gave its rows back while closed is asked for again before the host
// reads anything and before a change is announced, and LayoutUpdated is never sent for an empty root, nor
// for a menu listed afresh as it was. What the host last read of each menu stays alive and choosable
// until the host opens the root again or is told of a new layout of that menu, even when the model has let
// it go meanwhile (a submenu the host still shows after its menu closed in the model).
//
// The model hears what it hears from the Qt presenter: menuNeedsUpdate() then menuWillOpen() when the host
// is about to show a menu (lazy submenus are built then, inside the call, since the host waits for the
// answer), menuDidClose() on "closed". A menu whose rows are still to come (Menu::isAwaitingContents: a
// folder still being listed) is not waited for on the main thread: the host's AboutToShow, "opened" or
// GetLayout (of a menu it never opened) is answered by a delayed reply once the rows are there, or after
// kLongestAnswerDelay at most; a "clicked" row
// runs its action on a later turn, after every open menu was told it closed. Hosts may never say that a menu
// closed (dismissed with Escape or a click elsewhere), so a menu counts as open on the host's word only while
// it asks to show or choose rows: kHostMenuLease after its last such request, every menu it opened is closed
// in the model. A menu it opened that someone else closes (our own popup took over) is no longer the host's,
// and neither is anything it opened below it. The host is told of a changed layout (LayoutUpdated with a new
// revision) or of changed rows (ItemsPropertiesUpdated) when a menu it has read changes: after a row's action
// ran, and whenever the model announces menuNeedsUpdate() on such a menu.
//
// A host opens a row's submenu when the row is clicked and never sends that click, so a row with an action
// of its own and a submenu (a file, a folder) has its submenu start with a row of the same title that runs
// the row's action, then a separator.
//
// Labels are single lines: hosts put a line feed on one line or wrap around it, so each further line of a
// row is a row of its own below it, which stands for the row. Rows the model leaves out of exports
// (MenuItem::isLeftOutOfExport: tips that are true only of our own popup) are not rows here.
//
// DBusMenu has neither modifier-revealed alternates nor hosted widgets: every alternate a modifier reveals
// is exported as a row of its own after its item, the empty placeholder rows are left out, and hosted rows
// become disabled informative rows: the row's title, else the view's exported form (its lines as the label,
// its picture as the icon; invisible while the form is empty, together with a separator it leaves stray;
// updated when the view says it changed), else the view's description.
//
// Its parts. Classes of their own: the interface on the bus (DBusMenuAdaptor), the protocol's structures
// (DBusMenuTypes.h), the ids the host knows rows by (DBusMenuIdRegistry), which items are rows and how each
// looks (DBusMenuRowMaker), the layout answers as they go into their message (DBusMenuLayoutWriter), how
// rows made now differ from the host's (DBusMenuComparison), the work done over turns (DBusMenuWorkQueue)
// and the items let go of over turns (DBusMenuItemRelease). The exporter ties them together, a file per
// concern: the host's openings and the answers that wait (DBusMenuExporter.cpp); what the host's ids reach
// and rows listed again (DBusMenuIds.cpp); the rows a host may still show (DBusMenuHolds.cpp); the rows of
// a menu and the layouts, long ones over turns (DBusMenuLayout.cpp); the look for changes and what the
// host is told (DBusMenuChanges.cpp). What they share is in DBusMenuExporter_p.h.
class DBusMenuExporter : public QObject, protected QDBusContext {
    Q_OBJECT

public:
    using RootProvider = std::function<std::shared_ptr<Menu>()>;

    // Longest id list a group call accepts; each id can cost a row of properties in the reply.
    static constexpr int kMaxGroupSize = 4096;
    static constexpr int kLargestImageSide = DBusMenuRowMaker::kLargestImageSide;
    // How long after the host's last request the menus it opened count as open, counted from when the
    // host had its answer: a folder of tens of thousands of entries can take longer to list and send.
    static constexpr std::chrono::milliseconds kHostMenuLease{1000};
    // When a menu the host read is listed afresh, each new row takes the id of the first of the next this
    // many vanished rows that looks the same; a search bounded so, rather than through every vanished row.
    static constexpr std::ptrdiff_t kRelistedRowReach = 64;
    // Longest a host waits for its answer to AboutToShow (an "opened" event, GetLayout) while the menu's rows
    // are still to come; then it is answered with the rows there are, told to read the menu again, and told
    // of the rows (LayoutUpdated) once they come.
    static constexpr std::chrono::milliseconds kLongestAnswerDelay{1000};
    // The most a layout answer may take of a message (DBusMenuLayoutWriter). One written into its message
    // off the main thread is announced once it is sent, so that the host never hears of a change before the
    // layout it applies to.
    static constexpr qsizetype kMostLayoutBytes = DBusMenuLayoutWriter::kMostLayoutBytes;
    static constexpr qsizetype kLayoutWrittenAsideBytes = DBusMenuLayoutWriter::kWrittenAsideBytes;
    // A host's layout of a menu of more rows than this (a folder of thousands of entries) is made at most
    // this many rows at a time, a slice per turn of the event loop, which answers everything else in
    // between; as for a layout written aside, changes meanwhile are announced once it is sent.
    static constexpr std::size_t kRowsPerSlice = DBusMenuWorkQueue::kRowsPerSlice;
    static constexpr std::size_t kRowsPerRun = DBusMenuWorkQueue::kRowsPerRun;
    // The most submenus of one menu offered ahead at once to a host that reads a level at a time (see
    // offerSubmenusAhead): more rows than a screen holds, each of whose submenus is made when read. The
    // next as many are offered once the host has read the last of them.
    static constexpr std::size_t kSubmenusOfferedAhead = 64;
    // How many levels below the menu the host opens are offered ahead: its rows' submenus, and the
    // submenus of their rows.
    static constexpr int kLevelsOfferedAhead = 2;

    // Exports `root`, which the caller keeps alive.
    DBusMenuExporter(QDBusConnection connection, QString objectPath, const std::shared_ptr<Menu> &root,
                     QObject *parent = nullptr);
    // Exports the menu `provider` returns, asked again every time the host is about to show the root.
    DBusMenuExporter(QDBusConnection connection, QString objectPath, RootProvider provider,
                     QObject *parent = nullptr);
    ~DBusMenuExporter() override;
    Q_DISABLE_COPY_MOVE(DBusMenuExporter)

    // False when the object path could not be registered on the connection (taken, or no bus).
    bool isRegistered() const { return m_registered; }
    // For GNOME Shell's host, which makes every row afresh whenever it reads the layout again and so
    // collapses a submenu the person just expanded: a row the host said it opened ("opened", until
    // "closed") is laid out without its type and children-display, which it keeps as they were.
    void setKeepsShapeOfOpenRows(bool keeps) { m_layoutWriter.setKeepsShapeOfOpenRows(keeps); }
    // The most rows a host is given of one menu (each submenu counts on its own); the rest are left out and
    // the menu ends with a row saying how many, as a folder's item limit words it. A tray host draws every
    // row it reads as a widget of its own: the Xfce panel drew 5,000 in seconds and 10,000 not within 30 s,
    // busy all the while. No bound but the message's by default. A host that draws a submenu in place,
    // inside the menu above it and pushing the rows below it down, is given `roomForSubmenuInPlace`: the
    // rows a submenu of a row takes there. Each menu is then given the rows that the menus above it leave,
    // less that room, and a submenu that fits the room is whole. A host that read the menu is told of a
    // new bound (its panel moved, or took its edge of the screen after it read the menu).
    void setMostRowsPerMenu(qsizetype rows, qsizetype roomForSubmenuInPlace = 0);
    // Called as a host starts reading the whole menu, before anything is read: the rows that fit may have
    // changed since the last reading (see setMostRowsPerMenu).
    void setBeforeRootRead(std::function<void()> prepare) { m_beforeRootRead = std::move(prepare); }
    const QString &objectPath() const { return m_objectPath; }
    // What puts the menu on the bus, and its signals.
    DBusMenuAdaptor *adaptor() const { return m_adaptor; }
    // How many rows the exporter keeps ids for: those a host may show, and those that went while a host
    // may still name them.
    std::size_t idsKept() const { return m_idRegistry.idsKept(); }
    uint revision() const { return m_revision; }
    // Whether a host that reads a level at a time (Qt's importer: the LXQt panel's, KDE Plasma's) read the
    // root's rows and holds them still. It places its next drawing of the menu by them before it asks for
    // any, so it is to be told when they change, also while the menu is closed and has let go of its rows.
    // A host that reads the whole menu at each opening (GNOME Shell, whose reading of a long folder is
    // costly) reads it then.
    bool isRootHeldForPlacing() const { return m_hostReadsOneLevel && m_sent.contains(0); }

    // Asks the host to show the whole menu, for a menu opened without a click on the icon (a shortcut)
    // where only the host can place a menu.
    void requestActivation();

    // The methods of the interface, which DBusMenuAdaptor puts on the bus. A call is handled with its
    // context (QtDBus gives an adaptor's calls to its parent's): answered later when its rows are still
    // to come or its answer is long, or with an error. Called in the process (a test), they answer at once.
    uint GetLayout(int parentId, int recursionDepth, const QStringList &propertyNames,
                   DBusMenuLayoutItem &layout);
    DBusMenuItemPropertiesList GetGroupProperties(const QList<int> &ids, const QStringList &propertyNames);
    QDBusVariant GetProperty(int id, const QString &name);
    void Event(int id, const QString &eventId, const QDBusVariant &data, uint timestamp);
    QList<int> EventGroup(const DBusMenuEventList &events);
    bool AboutToShow(int id);
    QList<int> AboutToShowGroup(const QList<int> &ids, QList<int> &idErrors);

private:
    // Shared with the checks that read them over turns, which need no copy of a long menu's rows.
    using SharedRows = std::shared_ptr<const std::vector<DBusMenuItemProperties>>;
    // Holding a long menu's items over turns (see hold).
    struct HoldInSlices;
    // What the host was last given of a menu's rows, to tell it what changed.
    struct SentMenu {
        std::weak_ptr<Menu> menu;
        SharedRows rows = std::make_shared<const std::vector<DBusMenuItemProperties>>();
        Subscription needsUpdate;
        // Rows that were still to come when the host read the menu are announced once they are there.
        Subscription filled;
        // The items of those rows, alive while the host may show them (see hold), and their ids.
        std::vector<std::shared_ptr<MenuItem>> held;
        std::vector<int> heldIds;
        // Rows still being held, over turns.
        std::vector<std::shared_ptr<HoldInSlices>> holding;
        // Changes with every change of `rows`, never to one a menu had before (see m_rowsRevisions).
        std::uint64_t revision = 0;
        // What the others had, when one program read the menu while a change to it was still to be told
        // (see remember): they hear of the change all the same.
        SharedRows toldRows;
        std::uint64_t toldRevision = 0;
        // A program read the menu again while a change was still to be told, and what an earlier program
        // had (the rows there were while the menu was being listed) was neither that change nor these
        // rows: the hosts hear of the menu whatever the next check finds.
        bool isReaderLeftBehind = false;
        // The rows the host had before it read the menu while its rows were still to come (a folder being
        // listed again as it opens): those that come back take their ids, not only the few it read then.
        SharedRows relistFrom;
        // What the row that ends the menu cut short does, as it was when the host read the menu: chosen
        // while the menu is being listed afresh (it closed around the click), it has no rows to ask.
        std::function<void()> showEveryRow;
        const SharedRows &rowsToRelistFrom() const { return relistFrom ? relistFrom : rows; }
    };

    DBusMenuExporter(QDBusConnection connection, QString objectPath, QObject *parent);
    void registerObject();

    std::shared_ptr<Menu> root();
    void rebuildRoot();
    // Before the host reads anything or is told of a change: the provided root, given back while closed,
    // is filled again, with the ids the host read kept for the rows that come back.
    // In a change check, the rows of a long root are matched by the check itself, a slice at a time.
    void keepRootFilled(bool isChangeCheck = false);
    // A long root filled again only for a change check gives its rows back once the check found nothing
    // the host must read again: the host's rows are held, and the next reading or opening fills it anew.
    void giveRootBackAfterCheck();
    // A host's request to show or choose: the root is filled, and the menus the host opened stay open for
    // another lease. (Reads renew nothing: any program may read the layout, and hosts re-read it while
    // they show a menu the user has long left.)
    void hostRequestArrived();
    // How a program on the bus read the root: the host's way of reading is taken from the program that opens
    // menus, not from whoever read last (a second panel, a menu inspector, a test's probe).
    void rootReadBy(const QString &reader, bool readsOneLevel);
    void openedBy(const QString &opener);
    void followHostsReading(bool readsOneLevel);
    void hostLeaseEnded();
    // The menus the host opened stay open for another lease from now.
    void renewHostLease();
    // Once the host has every answer it waits for (the lease does not run out meanwhile), its lease starts
    // again.
    void answerSent();
    std::shared_ptr<MenuItem> itemFor(int id);
    // The menu whose rows id holds: the root for 0, else the row's submenu; null when there is none.
    std::shared_ptr<Menu> menuFor(int id);
    bool isInExportedTree(const MenuItem &item);
    QVariantMap propertiesFor(int id);

    // A row's properties and the further lines of its label, as properties() makes them.
    struct RowLooks {
        QVariantMap properties;
        QStringList furtherLines;
    };
    using SourceBlock = DBusMenuRowMaker::SourceBlock;
    using ListedItems = DBusMenuRowMaker::ListedItems;
    // A menu's exported items, listed once for two passes over the same menu on one turn, with what was
    // made of each row meanwhile (in the same order).
    struct Looks {
        bool isListed = false;
        ListedItems items;
        // How many rows the listing left out past the most a host is given.
        qsizetype leftOut = 0;
        // What was made ahead of items [rowsFrom, rowsFrom + rows.size()), each taken once.
        std::size_t rowsFrom = 0;
        std::vector<std::optional<RowLooks>> rows;
        std::optional<RowLooks> *madeAhead(std::size_t index) {
            return index >= rowsFrom && index - rowsFrom < rows.size() ? &rows[index - rowsFrom] : nullptr;
        }
    };
    // With `looks`, the items are listed there, or taken from there with what was made of them.
    std::vector<DBusMenuItemProperties> rows(const Menu &menu, Looks *looks = nullptr);
    // Lists the exported items of `menu` into `looks` (see DBusMenuRowMaker::exportedItems).
    void list(const Menu &menu, Looks &looks, SourceBlock *block = nullptr);
    // Ends the rows of `menu` with the row that says how many were left out, if any were.
    void endWithLeftOutRow(const Menu &menu, std::vector<DBusMenuItemProperties> &rows, qsizetype leftOut);
    // Appends the rows of looks.items[from, to) to `rows`, as rows() makes them.
    void appendRows(std::vector<DBusMenuItemProperties> &rows, Looks &looks, std::size_t from,
                    std::size_t to);
    // Listens to the exported form of the row's hosted view, if it has one.
    void watchHostedView(int id, const MenuItem &item);
    void keepIdsOfRelistedRows(const std::shared_ptr<Menu> &menu);
    // The same, knowing what the host was given of `menu` (a look-up per menu would make a check of every
    // menu the host read grow with the square of their number).
    // With `looks`, the rows made while looking are kept there.
    void keepIdsOfRelistedRows(const std::shared_ptr<Menu> &menu, const SentMenu &sent,
                               Looks *looks = nullptr);
    void keepIdsOfRelistedRows(const Menu &menu, const std::vector<DBusMenuItemProperties> &sent,
                               Looks *looks);
    // Whether the host's row is no longer in `menu` and may be taken by a row listed again there.
    bool isOrphan(const DBusMenuItemProperties &row, const Menu &menu);
    // Gives each new row among looks.items[from, to) that looks as one of `orphans` did, from the
    // `next`th on, that orphan's id; what is made of the rows meanwhile is kept in looks.rows.
    void takeIdsOfOrphans(Looks &looks, const std::vector<const DBusMenuItemProperties *> &orphans,
                          std::size_t &next, std::size_t from, std::size_t to);
    // A long menu listed again over turns: the host's rows no longer in it (`orphans`), found a slice at a
    // time from `before`, then taken by the new rows that look as they did.
    struct Relisting {
        SharedRows before = std::make_shared<const std::vector<DBusMenuItemProperties>>();
        std::size_t nextBefore = 0;
        std::vector<const DBusMenuItemProperties *> orphans;
        std::size_t nextOrphan = 0;
    };
    // Looks for orphans for a turn; whether some of `before` is still to be looked at.
    bool findOrphans(Relisting &relisting, const Menu &menu);
    // Before the rows of looks.items[from, to) are made: those that came back take their ids.
    void takeIdsInRun(Relisting &relisting, Looks &looks, std::size_t from, std::size_t to);
    bool isBeingChecked(int id) const;
    // The row that runs the action of the row whose submenu `menu` is, and its separator; none when that
    // row has no action to run.
    std::vector<DBusMenuItemProperties> ownActionRows(const Menu &menu);
    // With `ownerLooks`, the owner's row as rows() made it.
    std::vector<DBusMenuItemProperties> ownActionRows(const MenuItem *owner,
                                                      const QVariantMap *ownerLooks = nullptr);
    // The rows of the further lines of the row `ownerId`, which look as `owner` does.
    std::vector<DBusMenuItemProperties> lineRows(int ownerId, const QVariantMap &owner,
                                                 const QStringList &lines);
    // The row that a row made for another (by ownActionRows or lineRows) stands for; else null.
    std::shared_ptr<MenuItem> madeRowOwner(int id);
    // The row `id` as rows() makes it in `menu`; empty when it is not there.
    QVariantMap rowIn(const Menu *menu, int id);
    bool isKnownId(int id);
    // The menu that the row `id` ends when that menu is cut short, while it is in the tree; else null.
    std::shared_ptr<Menu> menuEndedBy(int id);
    // The row that ends `menu` cut short after `leftOut` rows: chosen, it shows them elsewhere when they
    // can be seen there (a folder's, in the file manager), as a folder's item limit's summary does.
    static QVariantMap leftOutRow(const Menu *menu, qsizetype leftOut);
    // The layout of the menu under `id` as a host asked for it, bounded as said at kMostLayoutBytes.
    DBusMenuLayoutItem layoutAnswer(int id, int depth, const QStringList &names, qsizetype *bytes = nullptr);
    // Answers `call` with the layout of the menu under `id`, made in slices when it is long (kRowsPerSlice).
    void answerLayout(const QDBusMessage &call, QDBusConnection connection, int id, int depth,
                      const QStringList &names);
    struct LayoutInSlices;
    static bool laysOutInSlices(const Menu *menu, int depth);
    // Whether a check of `menu`, the menu under `id` (for a change, or for a host opening it), is made over
    // turns: either side is long.
    bool isCheckedInSlices(int id, const Menu &menu) const;
    void continueLayout(const std::shared_ptr<LayoutInSlices> &layout);
    // Lists `menu` for a job made over turns: the rows of its source are left to be made a slice at a time.
    void listForSlices(const Menu &menu, Looks &looks, SourceBlock &source,
                       std::vector<DBusMenuItemProperties> &rows);
    // Runs `next` with `job` on a later turn, while the job lives.
    template <typename Job>
    void continueLater(const std::shared_ptr<Job> &job,
                       void (DBusMenuExporter::*next)(const std::shared_ptr<Job> &)) {
        m_work.continueLater(job, [this, next](const std::shared_ptr<Job> &job) { (this->*next)(job); });
    }
    // Answers `call` with `layout` (see kLayoutWrittenAsideBytes).
    void sendLayout(const QDBusMessage &call, QDBusConnection connection, DBusMenuLayoutItem layout,
                    qsizetype bytes);
    void layoutWritten();
    using LayoutSize = DBusMenuLayoutWriter::Size;
    DBusMenuLayoutItem layout(int id, const Menu *menu, QVariantMap properties, int depth,
                              const QStringList &names, LayoutSize &size);
    // Appends to `node` the layouts of `rows`, the rows of the menu it stands for; answers how many of them
    // it left out, past kMostLayoutBytes.
    qsizetype layOutRows(DBusMenuLayoutItem &node, std::span<const DBusMenuItemProperties> rows, int depth,
                         const QStringList &names, LayoutSize &size);
    DBusMenuLayoutItem layOutRow(const DBusMenuItemProperties &row, int depth, const QStringList &names,
                                 LayoutSize &size);
    // Ends `node` with a row that says how many of its rows were left out, if any were: a host shows that
    // the menu goes on rather than a menu cut off without a word.
    void endWithLeftOutRow(DBusMenuLayoutItem &node, qsizetype leftOut);
    // `isRead` unless the host is told of `rows` at once. With `listed`, the items the rows were made of,
    // which a long menu's hold over turns may take.
    void remember(int id, const std::shared_ptr<Menu> &menu, std::vector<DBusMenuItemProperties> rows,
                  bool isRead = true, ListedItems *listed = nullptr);
    // Whether a change check or a look at what the host is about to show is yet to tell of `id`'s rows.
    bool isChangeUntold(int id) const;
    // Keeps the items of `rows`, what the host may now show of `sent`, alive and choosable until it opens
    // the root again (releaseHolds): beside what it had when `rows` were read, in its place when the host
    // was told of them. Rows of a long menu whose items were `listed` are held over turns, those items kept
    // alive meanwhile (and the rows held at once when the host asks for a row that left the menu).
    void hold(int id, SentMenu &sent, const SharedRows &rows, bool isRead, ListedItems *listed = nullptr);
    void holdRows(int id, SentMenu &sent, const std::vector<DBusMenuItemProperties> &rows, std::size_t from,
                  std::size_t to);
    void continueHold(const std::shared_ptr<HoldInSlices> &holding);
    // Holds what is still being held over turns at once; whether there was any.
    bool finishHolds();
    bool finishHolding(int id, SentMenu &sent);
    void endHolding(SentMenu &sent);
    // What `sent` held is no longer held for it.
    void unhold(int id, SentMenu &sent);
    void releaseHolds();
    // Items a host may no longer choose are let go of a slice per turn (DBusMenuItemRelease).
    template <typename Items> void letGo(Items items) { m_release.letGo(std::move(items)); }
    // Once the last of a long release went.
    void released();
    std::unordered_map<int, SentMenu>::iterator forgetSent(std::unordered_map<int, SentMenu>::iterator sent);
    bool handleEvent(int id, const QString &eventId);
    // Runs what the host chose on a later turn: it waits for the call, and the action may show a window.
    void runChosen(std::function<void()> action);
    // The menu id names, opened for the host (built afresh for the root); null when there is none.
    std::shared_ptr<Menu> openForHost(int id);
    // A host that reads a menu a level at a time (KDE Plasma's) places a submenu by the rows it holds of it
    // when it shows it, and grows it in place as the rows come, off the screen: the unread submenus of the
    // first rows of a menu it opens are offered to it ahead (told as changed), kLevelsOfferedAhead levels
    // deep, and a submenu whose rows are still to be made is opened for it when it reads it, as for an
    // opening.
    void offerSubmenusAhead(int id, int level = 1);
    // After the answer to AboutToShow that told the host to read `ids`.
    void tellReadForTheAnswer(const QList<int> &ids);
    // As the host is told of the rows of the menu `id` it opened: at once, or when it reads them.
    void offerSubmenusAheadOnceRead(int id, bool isToBeRead);
    // Called as the host reads the menu `id`.
    void offerDeeperSubmenusAhead(int id);
    bool isUnbuiltSubmenu(int id);
    // A row listed again in place of one whose submenu the host read (see handOver), its own submenu not
    // made yet: the host still shows what it read under the id (GNOME Shell's expanded in place), and a
    // reading would find only the row that runs the row's action. It is opened for the host when read.
    bool isRelistedUnbuiltSubmenu(int id);
    // Tells the host whether the menu it is about to show differs from what it has; true when it does.
    using Comparison = DBusMenuComparison;
    bool announceShown(int id, const std::shared_ptr<Menu> &menu);
    bool announceShown(int id, const std::shared_ptr<Menu> &menu, std::vector<DBusMenuItemProperties> now,
                       const Comparison *given = nullptr, ListedItems *listed = nullptr);
    // For the D-Bus call being handled, when one of the menus it opened is still awaiting its rows: the
    // call is answered later (see kLongestAnswerDelay); true when it is. With `isShowing`, so is a call
    // that shows a long menu.
    bool answersWhenFilled(const std::vector<std::pair<int, std::shared_ptr<Menu>>> &menus,
                           const QList<int> &idErrors, bool isShowing = false);
    struct PendingAnswer;
    void answerPending(const std::shared_ptr<PendingAnswer> &pending);
    void replyToPending(const std::shared_ptr<PendingAnswer> &pending);
    static QVariantList replyArguments(const PendingAnswer &pending, const QList<int> &updatesNeeded);
    void open(const std::shared_ptr<Menu> &menu);
    // Closes `menu` and every menu the host opened below it; the model hears it deepest first.
    void close(const Menu &menu);
    void closeAll();
    void scheduleChangeCheck();
    void announceChanges();
    // What a change check found to tell the host.
    struct Changes {
        std::vector<int> changedMenus;
        DBusMenuItemPropertiesList updated;
        qsizetype updatedBytes = 0;
        DBusMenuItemPropertyNamesList removed;
    };
    // How `now` differs from `before`, the rows of `revision`, whether every row of `before` still answers
    // included when that decides: `given` if it compared those rows, else compared here into `made`.
    const Comparison &comparisonOf(const std::vector<DBusMenuItemProperties> &before, std::uint64_t revision,
                                   const std::vector<DBusMenuItemProperties> &now, const Comparison *given,
                                   Comparison &made);
    // Whether the programs that still have `sent`'s told rows must read the menu again to have `now`;
    // those rows are then let go of.
    bool leavesReadersBehind(SentMenu &sent, const std::vector<DBusMenuItemProperties> &now,
                             const Comparison *given);
    void replaceRows(SentMenu &sent, SharedRows rows);
    // Compares `now`, the rows of the menu under `id`, with what the host was given of it (`sent`), which
    // it then is; with `given`, as found already when it compared those rows.
    void compareWithSent(int id, SentMenu &sent, std::vector<DBusMenuItemProperties> now, Changes &changes,
                         const Comparison *given = nullptr, ListedItems *listed = nullptr);
    void tell(const Changes &changes);
    // Tells `kept`, the changes to rows a host holds found as it reads a menu; while a layout is made (see
    // layoutAnswer) they are gathered and told in one signal before the answer, as a host reading a long
    // folder's whole tree reads a thousand submenus, and handles each signal in turn while its tray waits.
    void tellKept(Changes kept);
    // What `make` makes; the kept changes found meanwhile are told at its end.
    template <typename Make> auto gatheringKept(Make &&make) {
        ++m_gatheringKept;
        auto made = make();
        if (--m_gatheringKept == 0)
            tell(std::exchange(m_gatheredKept, {}));
        return made;
    }
    // Adds to `changes` how the rows of `before`, what a host may hold of a menu, that `now` keeps under
    // their ids look otherwise. A host that keeps its rows by id (GNOME Shell's, Plasma's) keeps a row's
    // label when a layout it reads again names another, and a property the row lost when the layout leaves
    // it out: a count of what is left out would stay stale, and a file's kind hidden once its details came.
    void addKeptRowChanges(const std::vector<DBusMenuItemProperties> &before,
                           const std::vector<DBusMenuItemProperties> &now, Changes &changes) const;
    // A change check of a menu of more rows than kRowsPerSlice is made over turns, as its layout is.
    struct CheckInSlices;
    // With `keepsIds`, rows listed again take the ids of the host's rows they were.
    std::shared_ptr<CheckInSlices>
    startCheck(int id, const std::shared_ptr<Menu> &menu, bool keepsIds,
               std::function<void(std::vector<DBusMenuItemProperties> *, Comparison *, ListedItems *)> done);
    void startChangeCheck(int id, const std::shared_ptr<Menu> &menu);
    void dropCheckOf(int id);
    void continueCheck(const std::shared_ptr<CheckInSlices> &check);
    void forgetDeadItems();
    void queueForgetting();
    // Forgets the id of an item that is gone. What the host was given under it is kept aside (see
    // DBusMenuIdRegistry::forget) until the row is listed again or its menu is.
    void forget(int id);
    // A new row took the id of one that went (see takeIdsOfOrphans): the rows made for the one that went
    // are its own again, and its submenu takes the ids of the rows the host has of the old one's.
    void takeOverRetired(int id);
    // A new row takes the id of `previous` (still alive, or gone with its id not yet set aside): the
    // submenu the host read of it is listed again under the new row (see takeOverRetired).
    void handOver(int id, std::shared_ptr<MenuItem> previous);
    // Answers the D-Bus call being handled with an InvalidArgs error.
    void fail(const QString &message);

    QDBusConnection m_connection;
    QString m_objectPath;
    DBusMenuAdaptor *m_adaptor = nullptr;
    bool m_registered = false;
    RootProvider m_provider;
    std::shared_ptr<Menu> m_providedRoot;
    std::weak_ptr<Menu> m_root;
    uint m_revision = 1;
    // The last `SentMenu::revision` given, counted across menus: an id forgotten and read again starts at
    // none a comparison may have been made against.
    std::uint64_t m_rowsRevisions = 0;
    DBusMenuIdRegistry m_idRegistry;
    // Whether a menu of the host's holds the entry's item.
    bool isHeld(const DBusMenuIdRegistry::Entry &entry) const {
        return entry.holds > 0 && entry.holdRound == m_holdRound;
    }
    // Every hold ends at once when the host opens the root afresh: counts of an earlier round are none.
    std::uint64_t m_holdRound = 1;
    std::unordered_map<int, SentMenu> m_sent;
    // Whether the host reads the root a level at a time, and the rows whose submenus it was offered (see
    // offerSubmenusAhead).
    bool m_hostReadsOneLevel = false;
    // How the last few programs to read the root read it, the latest last: every call of a command-line
    // client comes from a name of its own, and any caller can take as many names as it likes.
    struct RootReading {
        QString reader;
        bool readsOneLevel = false;
    };
    static constexpr std::size_t kRootReadingsKept = 8;
    std::vector<RootReading> m_rootReadings;
    // The program that last asked to show or choose rows; none before the first such request.
    QString m_opener;
    std::function<void()> m_beforeRootRead;
    struct OfferedAhead {
        int level = 1;
        // The menu whose rows it was offered among, and whether it was the last row of its offer: read,
        // that menu's next rows are offered.
        int menu = 0;
        bool isLastOfOffer = false;
    };
    std::unordered_map<int, OfferedAhead> m_offeredAhead;
    // The menus whose rows' submenus are offered (those the host opened, and offered ones less than
    // kLevelsOfferedAhead levels down), with the level their rows are offered at.
    std::unordered_map<int, int> m_offeringMenus;
    // Submenus of rows that came back, by the row's id: listed, their rows take the ids of these.
    std::unordered_map<int, SharedRows> m_relistedSubmenus;
    // What the host was given under an id whose menu it is to read anew (another menu under the row, or
    // the submenu of a row listed again in its place): the rows that menu keeps under their ids are told
    // of as for a menu read again (see addKeptRowChanges).
    std::unordered_map<int, SharedRows> m_givenBefore;
    // Rows that handed their id on while the host may still show the submenu it read of them, and that
    // submenu's rows, still held: alive, so what it shows there stays choosable, until the host opens the
    // menu afresh.
    std::vector<std::shared_ptr<MenuItem>> m_handedOn;
    DBusMenuRowMaker m_rowMaker;
    DBusMenuLayoutWriter m_layoutWriter;
    struct OpenMenu {
        std::weak_ptr<Menu> menu;
        // Hears the menu closed by someone else.
        Subscription closing;
    };
    // The menus the host opened, in opening order, so closing goes deepest first.
    std::vector<OpenMenu> m_openMenus;
    QTimer m_hostLease;
    struct HostedWatch {
        std::weak_ptr<const HostedViewFactory> view;
        Subscription subscription;
    };
    // By row id.
    std::unordered_map<int, HostedWatch> m_hostedWatches;
    bool m_changeCheckPending = false;
    // Whether the root was last filled for a change check, with no request from the host since.
    bool m_isRootFilledForCheck = false;
    // Layout answers being made in slices or written off the main thread, and whether a change check
    // waits for them.
    int m_layoutsBeingWritten = 0;
    std::vector<std::shared_ptr<LayoutInSlices>> m_layoutsInSlices;
    bool m_changeCheckHeld = false;
    // See tellKept.
    int m_gatheringKept = 0;
    Changes m_gatheredKept;
    std::vector<std::shared_ptr<CheckInSlices>> m_checksInSlices;
    bool m_isForgettingLater = false;
    DBusMenuWorkQueue m_work;
    DBusMenuItemRelease m_release{m_work, [this] { released(); }};
    bool m_notifyingModel = false;
    // While a kept call is answered: whether it failed, and why.
    // Calls answered once their menu's rows are there.
    std::vector<std::shared_ptr<PendingAnswer>> m_pendingAnswers;
};

} // namespace kestrova::platform::desktop
