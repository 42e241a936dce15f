// What the parts of the menu exporter share: the row properties as the protocol names them, the helpers
// that read and compare rows, rows freed over turns, and the state of the exporter's jobs over turns.
// Included only by the exporter's own files.
#pragma once

#include "platform/desktop/dbusmenu/DBusMenuExporter.h"
#include "platform/desktop/dbusmenu/DBusStructure_p.h"

#include "platform/FreedMemory.h"
#include "platform/TurnBudget.h"
#include "platform/menus/Menu.h"
#include "platform/menus/MenuItem.h"
#include "platform/menus/ReleaseGradually.h"
#include "platform/menus/VisitItems.h"
#include "platform/workspace/FileIcons.h"
#include <QBuffer>
#include <QCoreApplication>
#include <QDBusMetaType>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>
#include <algorithm>
#include <span>
#include <unordered_set>

namespace kestrova::platform::desktop {

Q_DECLARE_LOGGING_CATEGORY(lcDBusMenu)

namespace dbusmenu {

inline const QString kType = QStringLiteral("type");
inline const QString kLabel = QStringLiteral("label");
inline const QString kEnabled = QStringLiteral("enabled");
inline const QString kVisible = QStringLiteral("visible");
inline const QString kIconData = QStringLiteral("icon-data");
inline const QString kIconName = QStringLiteral("icon-name");
inline const QString kToggleType = QStringLiteral("toggle-type");
inline const QString kToggleState = QStringLiteral("toggle-state");
inline const QString kChildrenDisplay = QStringLiteral("children-display");
inline const QString kDisposition = QStringLiteral("disposition");

// What a host assumes for a property the layout leaves out.
inline QVariantMap defaultProperties() {
    return {{kType, QStringLiteral("standard")},
            {kLabel, QString()},
            {kEnabled, true},
            {kVisible, true},
            {kIconName, QString()},
            {kIconData, QByteArray()},
            {kToggleType, QString()},
            {kToggleState, -1},
            {kChildrenDisplay, QString()},
            {kDisposition, QStringLiteral("normal")}};
}

inline QVariantMap filtered(const QVariantMap &properties, const QStringList &names) {
    if (names.isEmpty())
        return properties;
    QVariantMap kept;
    for (const QString &name : names) {
        if (const auto it = properties.find(name); it != properties.end())
            kept.insert(name, *it);
    }
    return kept;
}

inline qsizetype utf8Size(const QString &text) {
    qsizetype bytes = 0;
    for (const QChar character : text)
        bytes += character.unicode() < 0x80                               ? 1
                 : character.unicode() < 0x800 || character.isSurrogate() ? 2
                                                                          : 3;
    return bytes;
}

inline bool isPlaceholder(const MenuItem &item) {
    return item.hostedView() && item.hostedView()->isEmptyView();
}

// The label of a row without a title: what its hosted view says, else what the row is.
inline QString untitledLabel(const MenuItem &item,
                             const std::optional<HostedViewFactory::ExportedForm> &form) {
    if (!form)
        return item.hostedView() ? item.hostedView()->description() : item.accessibilityDescription();
    if (!form->lines.isEmpty())
        return form->lines.join(QLatin1Char('\n'));
    // A picture alone still gets a label: hosts write a placeholder text where a row has none.
    return form->image.isNull() ? QString() : QStringLiteral(" ");
}

// The lines of a label, empty ones (a paragraph break) left out.
inline QStringList labelLines(const QString &label) {
    if (!label.contains(QLatin1Char('\n')))
        return label.isEmpty() ? QStringList() : QStringList(label);
    QStringList lines = label.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (lines.size() > 1)
        lines.removeIf([](const QString &line) { return line.trimmed().isEmpty(); });
    return lines;
}

// What shows every row of `menu` elsewhere, when they can be seen there.
inline std::function<void()> everyRowShownBy(const Menu &menu) {
    return menu.rowSource() ? menu.rowSource()->showEveryRow() : nullptr;
}

// One map shared by every separator row: a folder's rows each head their submenu with one.
inline const QVariantMap &separatorProperties() {
    static const QVariantMap separator{{kType, QStringLiteral("separator")}};
    return separator;
}

inline const QVariantMap &hiddenSeparatorProperties() {
    static const QVariantMap separator{{kType, QStringLiteral("separator")}, {kVisible, false}};
    return separator;
}

inline bool isVisible(const QVariantMap &properties) {
    const auto visible = properties.constFind(kVisible);
    return visible == properties.constEnd() || visible->toBool();
}

inline bool isSeparator(const QVariantMap &properties) {
    const auto type = properties.constFind(kType);
    return type != properties.constEnd() && type->toString() == QLatin1String("separator");
}

// A row of information rather than a choice (a hosted view's: a file's kind, its dates).
inline bool isInformative(const QVariantMap &properties) {
    const auto disposition = properties.constFind(kDisposition);
    return disposition != properties.constEnd() && disposition->toString() == QLatin1String("informative");
}

// A hosted row out of sight can leave two separators together, or one at the end, where the model saw a
// row between them: those separators go out of sight too, and come back with the row.
// Rows are looked at as they are appended, a run at a time for a long menu; the last separator is known to
// be stray only at the end.
struct StraySeparators {
    std::optional<std::size_t> last;
    bool rowSinceSeparator = false;
    std::size_t next = 0;

    void look(std::vector<DBusMenuItemProperties> &rows) {
        for (; next < rows.size(); ++next) {
            DBusMenuItemProperties &row = rows[next];
            if (!isVisible(row.properties))
                continue;
            if (!isSeparator(row.properties)) {
                rowSinceSeparator = true;
                last.reset();
            } else if (rowSinceSeparator) {
                rowSinceSeparator = false;
                last = next;
            } else {
                row.properties = hiddenSeparatorProperties();
            }
        }
    }
    void end(std::vector<DBusMenuItemProperties> &rows) {
        look(rows);
        if (last)
            rows[*last].properties = hiddenSeparatorProperties();
    }
};

inline void hideStraySeparators(std::vector<DBusMenuItemProperties> &rows) {
    StraySeparators().end(rows);
}

// Makes room in `map` for `more` entries, for `times` as many: a map made room for every time it grows
// would be rebuilt at every reading of a long menu. A rebuilt map is every entry moved at once (tens of
// milliseconds at 200,000 rows).
template <typename Map> void makeRoom(Map &map, std::size_t more, std::size_t times = 2) {
    if (const std::size_t needed = map.size() + more;
        float(needed) > float(map.bucket_count()) * map.max_load_factor())
        map.reserve(times * needed);
}

// Equal rows, told faster than QVariantMap's own comparison for the rows of a long folder: their pictures
// are one picture's bytes over and over, alike without being read through.
inline bool sameProperties(const QVariantMap &left, const QVariantMap &right) {
    if (left.size() != right.size())
        return false;
    for (auto a = left.cbegin(), b = right.cbegin(); a != left.cend(); ++a, ++b) {
        if (a.key() != b.key())
            return false;
        if (a->typeId() == QMetaType::QByteArray && b->typeId() == QMetaType::QByteArray) {
            const auto *leftBytes = static_cast<const QByteArray *>(a->constData());
            const auto *rightBytes = static_cast<const QByteArray *>(b->constData());
            if (leftBytes->constData() == rightBytes->constData() && leftBytes->size() == rightBytes->size())
                continue;
        }
        if (*a != *b)
            return false;
    }
    return true;
}

inline bool sameRows(const std::vector<DBusMenuItemProperties> &left,
                     const std::vector<DBusMenuItemProperties> &right) {
    return std::equal(left.begin(), left.end(), right.begin(), right.end(), [](const auto &a, const auto &b) {
        return a.id == b.id && sameProperties(a.properties, b.properties);
    });
}

// Whether two readings hold the same rows under the same ids, whatever they look like.
inline bool sameIds(const std::vector<DBusMenuItemProperties> &left,
                    const std::vector<DBusMenuItemProperties> &right) {
    return std::equal(left.begin(), left.end(), right.begin(), right.end(),
                      [](const auto &a, const auto &b) { return a.id == b.id; });
}

// Rows no longer needed are freed a slice per turn when there are many.
template <typename Container> void discardGradually(Container container) {
    if (std::size_t(container.size()) <= DBusMenuWorkQueue::kRowsPerSlice)
        return;
    // On the main thread, a slice per turn: freed on another thread, into the main thread's heap, they would
    // hold that heap meanwhile, and the main thread waits for it at its next allocation.
    releaseGradually(std::move(container));
}

// Freed so by their last holder.
inline void discardGradually(std::shared_ptr<const std::vector<DBusMenuItemProperties>> rows) {
    if (!rows || rows.use_count() > 1 || rows->size() <= DBusMenuWorkQueue::kRowsPerSlice)
        return;
    // The last holder: the rows are no one else's to read, and were made as a vector that is not const.
    discardGradually(std::move(const_cast<std::vector<DBusMenuItemProperties> &>(*rows)));
}

} // namespace dbusmenu

using namespace dbusmenu;

struct DBusMenuExporter::PendingAnswer {
    PendingAnswer(QDBusMessage call, QDBusConnection connection, uint revision)
        : call(std::move(call))
        , connection(std::move(connection))
        , revision(revision) {}

    QDBusMessage call;
    QDBusConnection connection;
    // The menus the call opened, by id, whose rows it waits for.
    std::vector<std::pair<int, std::weak_ptr<Menu>>> menus;
    // What the call answers besides: the ids it did not know.
    QList<int> idErrors;
    // The revision the host knew when it asked.
    uint revision = 0;
    std::vector<Subscription> filled;
    QTimer bound;
    // Once the rows are there: the menus being looked at over turns, and those the host should read again.
    bool isAnswering = false;
    int checks = 0;
    QList<int> updatesNeeded;

    bool isWaiting() const {
        return std::any_of(menus.begin(), menus.end(), [](const auto &entry) {
            const auto menu = entry.second.lock();
            return menu && menu->isAwaitingContents();
        });
    }
};

struct DBusMenuExporter::CheckInSlices {
    int id = 0;
    std::weak_ptr<Menu> menu;
    // What the host had when the check began, and of it the rows no longer in the menu, found a slice at
    // a time, then matched with the menu's new rows.
    bool hasBefore = false;
    SharedRows before = std::make_shared<const std::vector<DBusMenuItemProperties>>();
    Relisting relisting;
    // The menu's items as they were when the check began, held until it ends; the rows of its source are
    // made a slice at a time.
    Looks looks;
    SourceBlock source;
    std::vector<DBusMenuItemProperties> rows;
    std::size_t nextItem = 0;
    StraySeparators separators;
    Comparison comparison;
    // Whether rows listed again take the ids of the host's rows they were (a change check), else only the
    // rows are made (for a menu the host is about to show).
    bool keepsIds = false;
    // Given the rows made, or null when the menu left the tree, has another menu under its id or is being
    // listed afresh; how they differ from what the host has, unless it was given other rows meanwhile; and
    // the items they were made of.
    std::function<void(std::vector<DBusMenuItemProperties> *, Comparison *, ListedItems *)> done;
    // Whether another check was asked for meanwhile: it runs once this one has ended.
    bool again = false;
    bool isRestarted = false;
    int recompared = 0;
};

struct DBusMenuExporter::HoldInSlices {
    int id = 0;
    SharedRows rows;
    std::size_t next = 0;
    // The items of the rows, alive until they are held.
    ListedItems kept;
};

struct DBusMenuExporter::LayoutInSlices {
    QDBusMessage call;
    QDBusConnection connection{QString()};
    int id = 0;
    int depth = 0;
    QStringList names;
    std::weak_ptr<Menu> menu;
    DBusMenuLayoutItem node;
    LayoutSize size;
    // The menu's items as they were when the host asked, held until it has its answer; the rows of its
    // source are made a slice at a time.
    Looks looks;
    SourceBlock source;
    std::vector<DBusMenuItemProperties> rows;
    StraySeparators separators;
    // The next item to make a row of, then the next row to lay out, and how many of the menu's own rows
    // were left out.
    std::size_t nextItem = 0;
    std::size_t nextRow = 0;
    qsizetype rowsLeftOut = 0;
    // Rows listed again take the ids of the host's rows they were, as in a check.
    Relisting relisting;
    // Whether the model said the menu changed meanwhile: the host is told once it has its answer.
    Subscription needsUpdate;
    bool changed = false;
};

} // namespace kestrova::platform::desktop
