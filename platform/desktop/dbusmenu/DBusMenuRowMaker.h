// What a menu's items make of rows for a host that shows the menu itself.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <cstddef>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

namespace kestrova::platform {
class Menu;
class MenuItem;
class MenuRowSource;
} // namespace kestrova::platform

namespace kestrova::platform::desktop {

// Which of a menu's items are rows of the exported menu, up to the most a host is given, and each row's
// properties as the protocol names them. Knows nothing of ids: those are the exporter's.
class DBusMenuRowMaker {
public:
    // The items that are rows, each with whether it shows.
    using ListedItems = std::vector<std::pair<std::shared_ptr<MenuItem>, bool>>;
    // Where the rows of a menu's source are among its exported items.
    struct SourceBlock {
        std::shared_ptr<const MenuRowSource> source;
        std::size_t at = 0;
    };

    // Where a host draws a submenu in place, the fewest rows a long menu is given where the screen leaves
    // no room for its rows' submenus: a folder's own rows and a few of its files.
    static constexpr qsizetype kFewestRowsInPlace = 4;

    // Longest side of an exported picture in pixels; larger ones (previews) are scaled down to it.
    static constexpr int kLargestImageSide = 160;

    // See DBusMenuExporter::setMostRowsPerMenu.
    void setMostRowsPerMenu(qsizetype rows, qsizetype roomForSubmenuInPlace = 0) {
        m_mostRowsPerMenu = rows;
        m_roomForSubmenuInPlace = roomForSubmenuInPlace;
    }
    // The most rows `menu` is given, below `root`: the same for every menu, unless the host draws a
    // submenu inside the menu above it (see DBusMenuExporter::setMostRowsPerMenu).
    qsizetype mostRowsOf(const Menu &menu, const Menu *root) const;
    qsizetype mostRowsPerMenu() const { return m_mostRowsPerMenu; }
    qsizetype roomForSubmenuInPlace() const { return m_roomForSubmenuInPlace; }

    // With `furtherLines`, the lines of the row's label after its first, which the label leaves out.
    QVariantMap properties(const MenuItem &item, bool isShown, QStringList *furtherLines = nullptr);
    // The items of `menu` that are rows in the export, up to the most rows a host is given: those past it
    // are neither made nor listed, only counted into `leftOut` as the rows they would show. With `block`,
    // the rows of the menu's source are left unmade (null) and `block` says where.
    ListedItems exportedItems(const Menu &menu, SourceBlock *block = nullptr, qsizetype *leftOut = nullptr,
                              const Menu *root = nullptr) const;
    // Makes the rows of `block` among items[from, to); false when the menu has another source now.
    static bool makeSourceRows(const Menu &menu, ListedItems &items, const SourceBlock &block,
                               std::size_t from, std::size_t to);
    // The row that ends a menu cut short: how many rows were left out; chosen, it shows them elsewhere when
    // `isChoosable`.
    static QVariantMap leftOutRowProperties(qsizetype leftOut, bool isChoosable);
    // A DBusMenu label: an underscore marks a mnemonic there, so literal ones are doubled.
    static QString escapedLabel(const QString &title);

private:
    QByteArray pngData(const QImage &image);
    // A template image in the ink of a menu in the desktop's look, made once per image and look.
    QImage inkedTemplate(const QImage &image);

    ListedItems itemsUpTo(const Menu &menu, qsizetype most, SourceBlock *block, qsizetype *leftOut) const;
    // Rows a host draws of `menu` that the most it is given leaves out of the count: its separators, and
    // those atop a submenu whose row has an action of its own.
    static qsizetype uncountedRows(const Menu &menu);
    static qsizetype ownActionRows(const Menu &menu);

    qsizetype m_mostRowsPerMenu = std::numeric_limits<qsizetype>::max();
    qsizetype m_roomForSubmenuInPlace = 0;
    QHash<qint64, QByteArray> m_pngCache;
    QHash<std::pair<qint64, QRgb>, QImage> m_inkedTemplates;
};

} // namespace kestrova::platform::desktop
