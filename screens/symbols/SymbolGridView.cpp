/*
 * Draws lists of symbol names as a vertically scrolling grid of square cells, grouped into
 * sections that may each have a centred, upper-cased header. relayout turns the sections and the
 * viewport width into one Placement per section, plus the scroll range. cellRect, cellAt,
 * scrollToCell and paintEvent all read those placements, so relayout must run after the sections
 * or the width change; setSections and resizeEvent do this. A Cell is a section and an index.
 * m_current gets the keyboard ring and m_selectedName gets the filled backing. Clicks and keys
 * resolve to cells and are emitted as activated or contextMenuRequested. Glyph pixmaps come from a
 * byte-limited cache that every grid shares.
 */
#include "SymbolGridView.h"

#include "platform/status/SymbolImage.h"
#include "platform/values/DisplayText.h"

#include <QCache>
#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QToolTip>

#include <algorithm>

namespace kestrova {

namespace {

// Margin around the whole grid on all four sides, in content coordinates.
constexpr int kPadding = 12;
constexpr int kHeaderHeight = 22;
// The grid is pulled up towards its header.
constexpr int kGridTopInset = 6;
// Extra space below a section that has a header; sections without a header get none.
constexpr int kSectionBottom = 16;
// Distance from the top of one row to the top of the next.
constexpr int kRowPitch = SymbolGridView::kCellSize + SymbolGridView::kRowSpacing;
// The chosen cell's backing, slightly larger than the cell.
constexpr qreal kSelectionScale = 1.1;
constexpr qreal kSelectionRadius = 8;
// A whole catalogue in two colours at a device pixel ratio of 2 fits.
constexpr int kGlyphCacheBytes = 48 * 1024 * 1024;

// A function-local static, so every SymbolGridView shares one cache, created on first use. Its
// costs are counted in bytes, to match the limit.
QCache<QString, QPixmap> &glyphCache() {
    static QCache<QString, QPixmap> cache(kGlyphCacheBytes);
    return cache;
}

} // namespace

// Strong focus lets clicks and Tab bring the arrow keys here. Horizontal scrolling is off because
// columns() always fits the width. One scroll step is half a row. The viewport gets mouse moves
// even with no button pressed.
SymbolGridView::SymbolGridView(QWidget *parent)
    : QAbstractScrollArea(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFrameShape(QFrame::NoFrame);
    verticalScrollBar()->setSingleStep(kRowPitch / 2);
    viewport()->setMouseTracking(true);
}

// The current cell is cleared because its section and index may name nothing, or another symbol,
// in the new sections.
void SymbolGridView::setSections(std::vector<Section> sections) {
    m_sections = std::move(sections);
    m_current = {};
    relayout();
    viewport()->update();
}

void SymbolGridView::setSelectedName(std::optional<QString> name) {
    m_selectedName = std::move(name);
    viewport()->update();
}

// A cell that names nothing, whether invalid or out of range, clears the current cell instead of
// being stored. A valid cell is scrolled into view with the least movement.
void SymbolGridView::setCurrentCell(Cell cell) {
    m_current = nameAt(cell).isNull() ? Cell{} : cell;
    if (m_current.isValid())
        scrollToCell(m_current, /*centre=*/false);
    viewport()->update();
}

// Returns a null QString for an invalid cell, a section past the end or an index past that
// section's names; callers test isNull to tell these apart from a real name.
QString SymbolGridView::nameAt(Cell cell) const {
    if (!cell.isValid() || cell.section >= int(m_sections.size()) ||
        cell.index >= m_sections[cell.section].names.size())
        return {};
    return m_sections[cell.section].names[cell.index];
}

// Prefixes the section title so that the same name in two sections gets two identifiers; for
// example "All" and "star" give "Allstar".
QString SymbolGridView::cellIdentifier(Cell cell) const {
    const QString name = nameAt(cell);
    return name.isNull() ? QString() : m_sections[cell.section].title + name;
}

// Finds the first cell with that name. It gives an invalid cell for a section out of range or a
// name the section lacks.
SymbolGridView::Cell SymbolGridView::findCell(int section, const QString &name) const {
    if (section < 0 || section >= int(m_sections.size()))
        return {};
    const qsizetype index = m_sections[section].names.indexOf(name);
    return index < 0 ? Cell{} : Cell{section, int(index)};
}

// Counts how many columns fit in the width inside the padding. n cells need n*kCellSize +
// (n-1)*kColumnSpacing, so adding one spacing to the width and dividing by cell plus spacing gives
// n. The result is at least 1, even when the viewport is narrower than a cell.
int SymbolGridView::columns() const {
    const int width = viewport()->width() - 2 * kPadding;
    return std::max(1, (width + kColumnSpacing) / (kCellSize + kColumnSpacing));
}

// Centres the columns actually used. The left edge is clamped at 0 when a single column is wider
// than the viewport.
int SymbolGridView::gridLeft() const {
    const int count = columns();
    const int used = count * kCellSize + (count - 1) * kColumnSpacing;
    return std::max(0, (viewport()->width() - used) / 2);
}

// Stacks the sections top to bottom from kPadding, in content coordinates. Rows are found by
// rounding up: 10 names in 4 columns give (10+3)/4 = 3 rows. A section's grid height leaves out
// the spacing after its last row, and an empty section is 0 rows tall. The scroll range runs to
// the content height minus the viewport height, clamped at 0 so that short content does not
// scroll.
void SymbolGridView::relayout() {
    const int count = columns();
    m_placements.clear();
    int y = kPadding;
    for (const Section &section : m_sections) {
        Placement placement;
        placement.headerTop = y;
        // A headed section's grid starts below the header and one row spacing, pulled up by
        // kGridTopInset; a section without a header starts its grid at its own top.
        placement.gridTop = section.showsHeader ? y + kHeaderHeight + kRowSpacing - kGridTopInset : y;
        placement.rows = int((section.names.size() + count - 1) / count);
        const int gridHeight = placement.rows > 0 ? placement.rows * kRowPitch - kRowSpacing : 0;
        placement.bottom = placement.gridTop + gridHeight + (section.showsHeader ? kSectionBottom : 0);
        y = placement.bottom;
        m_placements.push_back(placement);
    }
    m_contentHeight = y + kPadding;
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setRange(0, std::max(0, m_contentHeight - viewport()->height()));
}

// Gives the cell's square in content coordinates, not yet shifted by the scroll. It gives an empty
// rect for a cell that names nothing.
QRect SymbolGridView::cellRect(Cell cell) const {
    if (nameAt(cell).isNull())
        return {};
    const int count = columns();
    const int row = cell.index / count;
    const int column = cell.index % count;
    return QRect(gridLeft() + column * (kCellSize + kColumnSpacing),
                 m_placements[cell.section].gridTop + row * kRowPitch, kCellSize, kCellSize);
}

// Gives the same square in viewport coordinates, by subtracting the scroll position.
QRect SymbolGridView::visualCellRect(Cell cell) const {
    return cellRect(cell).translated(0, -verticalScrollBar()->value());
}

// Turns a viewport point into content coordinates, then finds its column and the section whose
// rows span its height. Points left of the grid are rejected separately, because integer division
// truncates towards zero: -5 divided by the column pitch gives column 0. The final contains test
// rejects the gaps between cells. It also rejects an index past the end of a short last row, since
// cellRect then gives an empty rect, and an empty rect contains no point.
SymbolGridView::Cell SymbolGridView::cellAt(const QPoint &viewportPosition) const {
    const QPoint point = viewportPosition + QPoint(0, verticalScrollBar()->value());
    const int count = columns();
    const int column = (point.x() - gridLeft()) / (kCellSize + kColumnSpacing);
    if (point.x() < gridLeft() || column >= count)
        return {};
    for (int section = 0; section < int(m_sections.size()); ++section) {
        const Placement &placement = m_placements[section];
        if (point.y() < placement.gridTop || point.y() >= placement.gridTop + placement.rows * kRowPitch)
            continue;
        const Cell cell{section, (point.y() - placement.gridTop) / kRowPitch * count + column};
        return cellRect(cell).contains(point) ? cell : Cell{};
    }
    return {};
}

// Moves the keyboard ring with an arrow key, crossing into neighbouring sections and skipping
// empty ones. With no current cell, any arrow goes to the first cell of the first non-empty
// section.
void SymbolGridView::moveCurrent(Qt::Key key) {
    // Walks sections from `from` in the direction of step (+1 or -1) and returns the first with
    // names, or -1 if none is left.
    const auto firstNonEmpty = [this](int from, int step) {
        for (int section = from; section >= 0 && section < int(m_sections.size()); section += step) {
            if (!m_sections[section].names.isEmpty())
                return section;
        }
        return -1;
    };
    if (!m_current.isValid()) {
        const int section = firstNonEmpty(0, 1);
        if (section >= 0)
            setCurrentCell({section, 0});
        return;
    }
    const int count = columns();
    const int size = int(m_sections[m_current.section].names.size());
    const int row = m_current.index / count;
    const int column = m_current.index % count;
    Cell next = m_current;
    switch (key) {
    case Qt::Key_Left:
        // Left from a section's first cell goes to the last cell of the previous non-empty
        // section; with none, the ring stays where it is.
        if (m_current.index > 0) {
            next.index -= 1;
        } else if (const int section = firstNonEmpty(m_current.section - 1, -1); section >= 0) {
            next = {section, int(m_sections[section].names.size()) - 1};
        }
        break;
    case Qt::Key_Right:
        if (m_current.index + 1 < size) {
            next.index += 1;
        } else if (const int section = firstNonEmpty(m_current.section + 1, 1); section >= 0) {
            next = {section, 0};
        }
        break;
    // Up from the top row lands in the same column of the previous section's last row, clamped to
    // its last cell. With 4 columns, a 6-name section and column 3, that is min(1*4+3, 5) = 5.
    case Qt::Key_Up:
        if (row > 0) {
            next.index -= count;
        } else if (const int section = firstNonEmpty(m_current.section - 1, -1); section >= 0) {
            const int sectionSize = int(m_sections[section].names.size());
            const int lastRow = (sectionSize - 1) / count;
            next = {section, std::min(lastRow * count + column, sectionSize - 1)};
        }
        break;
    case Qt::Key_Down:
        // Down is possible while a row below exists; the column is clamped to the last cell. With
        // 10 names, 4 columns, row 1 and column 3, 8 < 10 holds and the target is min(11, 9) = 9.
        if ((row + 1) * count < size) {
            next.index = std::min((row + 1) * count + column, size - 1);
        } else if (const int section = firstNonEmpty(m_current.section + 1, 1); section >= 0) {
            // Down from the last row goes to the same column in the next non-empty section's first
            // row, or to its last cell when that row is shorter.
            next = {section, std::min(column, int(m_sections[section].names.size()) - 1)};
        }
        break;
    // Keys other than the four arrows leave the current cell unchanged.
    default:
        return;
    }
    setCurrentCell(next);
}

void SymbolGridView::scrollToTop() {
    verticalScrollBar()->setValue(0);
}

// Content coordinates from cellRect are compared directly with the scroll value. Centring puts the
// cell's middle halfway down the viewport, and the scroll bar clamps any value outside its range.
void SymbolGridView::scrollToCell(Cell cell, bool centre) {
    const QRect rect = cellRect(cell);
    if (rect.isNull())
        return;
    QScrollBar *bar = verticalScrollBar();
    const int height = viewport()->height();
    if (centre) {
        bar->setValue(rect.center().y() - height / 2);
        return;
    }
    // The section header stays in view with the first row.
    const int top = rect.top() - (rect.top() - kPadding < kRowPitch ? kPadding + kHeaderHeight : kRowSpacing);
    if (top < bar->value())
        bar->setValue(top);
    else if (rect.bottom() + kRowSpacing > bar->value() + height)
        bar->setValue(rect.bottom() + kRowSpacing - height);
}

// The key combines the name, the device pixel ratio and the ARGB colour in hex, so each colour and
// screen scale has its own pixmap. The cost is 4 bytes per device pixel and at least 1. The cache
// owns the new copy, and the caller gets the local pixmap.
QPixmap SymbolGridView::glyph(const QString &name, const QColor &color) const {
    const qreal ratio = devicePixelRatioF();
    const QString key = name + QLatin1Char('|') + QString::number(ratio) + QLatin1Char('|') +
                        QString::number(color.rgba(), 16);
    if (const QPixmap *cached = glyphCache().object(key))
        return *cached;
    const QPixmap pixmap = platform::SymbolImage(name, kGlyphSize).pixmap(color, ratio);
    glyphCache().insert(key, new QPixmap(pixmap), std::max(1, pixmap.width() * pixmap.height() * 4));
    return pixmap;
}

// Paints only what the viewport shows: sections wholly above or below it are skipped, and so are
// headers that have scrolled out of view. m_lastPaintedCells counts the glyphs drawn in this pass.
void SymbolGridView::paintEvent(QPaintEvent *) {
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    const int offset = verticalScrollBar()->value();
    const int viewTop = offset;
    const int viewBottom = offset + viewport()->height();
    const int count = columns();
    const QPalette &colors = palette();
    const QColor ink = colors.color(QPalette::Text);
    const QColor accent = colors.color(QPalette::Highlight);
    const QColor onAccent = colors.color(QPalette::HighlightedText);
    QFont headerFont = font();
    // Headers use 85% of the widget's font size, but at least 7 points; a 13-point font gives
    // 11.05.
    headerFont.setPointSizeF(std::max(7.0, headerFont.pointSizeF() * 0.85));
    m_lastPaintedCells = 0;

    for (int section = 0; section < int(m_sections.size()); ++section) {
        const Section &content = m_sections[section];
        const Placement &placement = m_placements[section];
        if (placement.bottom < viewTop || placement.headerTop > viewBottom)
            continue;
        if (content.showsHeader && placement.headerTop + kHeaderHeight >= viewTop) {
            const QRect header(kPadding, placement.headerTop - offset, viewport()->width() - 2 * kPadding,
                               kHeaderHeight - 4);
            painter.setFont(headerFont);
            painter.setPen(colors.color(QPalette::PlaceholderText));
            painter.drawText(header, Qt::AlignCenter, content.title.toUpper());
            QColor divider = colors.color(QPalette::Mid);
            divider.setAlphaF(0.5);
            painter.setPen(divider);
            painter.drawLine(header.left(), header.bottom() + 3, header.right(), header.bottom() + 3);
        }
        // Rows are clipped to the view. firstRow is clamped at 0 when the view starts above the
        // grid. lastRow is capped at rows - 1, which is -1 for an empty section, so its loop does
        // not run.
        const int firstRow = std::max(0, (viewTop - placement.gridTop) / kRowPitch);
        const int lastRow = std::min(placement.rows - 1, (viewBottom - placement.gridTop) / kRowPitch);
        for (int row = firstRow; row <= lastRow; ++row) {
            for (int column = 0; column < count; ++column) {
                const Cell cell{section, row * count + column};
                // Stops the row at the first index past the section's names, in the short last
                // row.
                if (cell.index >= content.names.size())
                    break;
                const QString &name = content.names[cell.index];
                const QRectF rect = QRectF(cellRect(cell)).translated(0, -offset);
                // Only sections with showsSelection fill the selected name, so the same symbol
                // under Recently Used gets no backing.
                const bool isSelected = content.showsSelection && m_selectedName == name;
                if (isSelected) {
                    // The backing grows by half the extra 10% on each side; a 40-pixel-wide cell
                    // grows by 40 * 0.1 / 2 = 2 pixels per side.
                    const qreal grow = rect.width() * (kSelectionScale - 1) / 2;
                    QPainterPath backing;
                    backing.addRoundedRect(rect.adjusted(-grow, -grow, grow, grow), kSelectionRadius,
                                           kSelectionRadius);
                    painter.fillPath(backing, accent);
                }
                // The current cell gets a 2-pixel ring one pixel outside the square. On a filled
                // backing the ring uses the highlighted text colour so it stays visible.
                if (cell == m_current) {
                    painter.setPen(QPen(isSelected ? onAccent : accent, 2));
                    painter.setBrush(Qt::NoBrush);
                    painter.drawRoundedRect(rect.adjusted(-1, -1, 1, 1), kSelectionRadius, kSelectionRadius);
                }
                // Centring uses the device-independent size, so a pixmap made at a ratio above 1
                // is laid out at its logical size.
                const QPixmap pixmap = glyph(name, isSelected ? onAccent : ink);
                const QSizeF size = pixmap.deviceIndependentSize();
                painter.drawPixmap(
                    QPointF(rect.center().x() - size.width() / 2, rect.center().y() - size.height() / 2),
                    pixmap);
                ++m_lastPaintedCells;
            }
        }
    }
}

// The base class runs first and relayout after it, because both the columns and the page step
// depend on the new viewport size.
void SymbolGridView::resizeEvent(QResizeEvent *event) {
    QAbstractScrollArea::resizeEvent(event);
    relayout();
}

// Only a left-button release over a cell emits activated, with that cell's name.
void SymbolGridView::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton)
        return;
    const Cell cell = cellAt(event->position().toPoint());
    if (cell.isValid())
        Q_EMIT activated(nameAt(cell));
}

// Arrows move the ring, Return or Enter activates the current cell, and the Menu key opens a menu
// at the current cell's centre. Other keys go to the base class, which also handles scrolling
// keys.
void SymbolGridView::keyPressEvent(QKeyEvent *event) {
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
        moveCurrent(Qt::Key(event->key()));
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (m_current.isValid())
            Q_EMIT activated(nameAt(m_current));
        return;
    case Qt::Key_Menu:
        if (m_current.isValid())
            Q_EMIT contextMenuRequested(m_current,
                                        viewport()->mapToGlobal(visualCellRect(m_current).center()));
        return;
    default:
        QAbstractScrollArea::keyPressEvent(event);
    }
}

// A context menu from the mouse uses the cell under the pointer; one from the keyboard or another
// source uses the current cell. Nothing is emitted when there is no cell.
void SymbolGridView::contextMenuEvent(QContextMenuEvent *event) {
    const Cell cell = event->reason() == QContextMenuEvent::Mouse ? cellAt(event->pos()) : m_current;
    if (cell.isValid())
        Q_EMIT contextMenuRequested(cell, event->globalPos());
}

// Tooltip events are always consumed. Passing the cell's rect makes the tooltip go away once the
// pointer leaves that cell, and a point between cells hides any tooltip.
bool SymbolGridView::viewportEvent(QEvent *event) {
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const Cell cell = cellAt(help->pos());
        if (cell.isValid())
            QToolTip::showText(help->globalPos(), platform::toolTipText(nameAt(cell)), viewport(),
                               visualCellRect(cell));
        else
            QToolTip::hideText();
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

} // namespace kestrova
