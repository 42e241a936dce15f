// The layout answers a host reads, as they go into their message.
#pragma once

#include "platform/desktop/dbusmenu/DBusMenuTypes.h"

#include <QDBusConnection>
#include <QDBusMessage>

#include <functional>
#include <span>
#include <unordered_set>

namespace kestrova::platform::desktop {

// Writes a menu's rows as layout nodes bounded to what a message holds, shaped for a host that makes open
// rows afresh, and sends a long answer from off the main thread. What the rows are and which of them have
// submenus to lay out is the exporter's.
class DBusMenuLayoutWriter {
public:
    // About how much of a message a layout answer may take. A message holds 128 MiB and an array in it 64
    // MiB; past that the message cannot be sent and the bus drops the connection, and with it every status
    // item. The rows of a folder of tens of thousands of entries with their pictures pass it: past
    // kMostPictureBytes further rows go without their picture, past kMostLayoutBytes they are left out.
    static constexpr qsizetype kMostPictureBytes = 16 * 1024 * 1024;
    static constexpr qsizetype kMostLayoutBytes = 48 * 1024 * 1024;
    // A layout answer of at least this size (a folder of thousands of entries) is written into its message
    // off the main thread, which keeps answering meanwhile.
    static constexpr qsizetype kWrittenAsideBytes = 1024 * 1024;

    // What an answer takes so far, and how many rows it left out past kMostLayoutBytes.
    struct Size {
        qsizetype bytes = 0;
        qsizetype rowsLeftOut = 0;
    };

    // At least what a layout node with `properties` takes in a message, its children apart: each property's
    // name and value with their type signatures and the most padding they can need.
    static qsizetype marshalledSize(const QVariantMap &properties);
    // Counts a row's properties into the size of the message that carries them; past kMostPictureBytes the
    // row goes without its picture.
    static void countIn(QVariantMap &properties, qsizetype &bytes);

    // For GNOME Shell's host, which makes every row afresh whenever it reads the layout again and so
    // collapses a submenu the person just expanded: a row the host said it opened (until it said it closed)
    // is laid out without its type and children-display, which it keeps as they were.
    void setKeepsShapeOfOpenRows(bool keeps) { m_keepsShapeOfOpenRows = keeps; }
    // For Qt's importer (KDE Plasma's, LXQt's), which, reading a layout again, sets on the rows it holds only
    // the properties the layout names, so that a row it holds hidden stays hidden until a signal says
    // otherwise: every row is laid out with its `visible`, also where that is the default, so that a row
    // that came out of hiding shows at the host's next reading whether or not that signal reached the row.
    void setNamesVisibility(bool names) { m_namesVisibility = names; }
    // What the host said of a row: "opened" or "closed" (closing the root closes every row).
    void hostSaid(int id, const QString &eventId);

    // Leaves the type and children-display of the rows open in the host out of what it is told of them,
    // as node() leaves them out of a layout.
    void keepShapeOfOpenRows(DBusMenuItemPropertiesList &updated,
                             DBusMenuItemPropertyNamesList &removed) const;
    // The node of the row `id`, with those of its `properties` the host asked for (`names`; all when
    // empty), counted into `size`.
    DBusMenuLayoutItem node(int id, const QVariantMap &properties, const QStringList &names,
                            Size &size) const;
    // Appends to `node` the nodes `child` makes of `rows`, until the answer takes kMostLayoutBytes; how many
    // of the rows it left out.
    qsizetype append(DBusMenuLayoutItem &node, std::span<const DBusMenuItemProperties> rows, Size &size,
                     const std::function<DBusMenuLayoutItem(const DBusMenuItemProperties &)> &child) const;
    // Says in the log that the layout of the menu `id` left rows out.
    static void warnOfRowsLeftOut(int id, const Size &size);
    // Answers `call` with `layout` at `revision`. One of at least kWrittenAsideBytes is written into its
    // message off the main thread: then true, and `written` runs on the main thread once it is sent.
    static bool send(const QDBusMessage &call, QDBusConnection connection, uint revision,
                     DBusMenuLayoutItem layout, qsizetype bytes, std::function<void()> written);

private:
    bool m_keepsShapeOfOpenRows = false;
    bool m_namesVisibility = false;
    std::unordered_set<int> m_rowsOpenInHost;
};

} // namespace kestrova::platform::desktop
