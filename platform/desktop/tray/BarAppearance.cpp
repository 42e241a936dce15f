/*
 * Decides whether the desktop's panels are light or dark by sampling screen pixels.
 * appearanceOfBar takes the median relative luminance of the pixels outside a skipped rectangle.
 * widestPanelStrip finds where the panels sit from a screen and its work area. PanelBarLook joins
 * the two on X11: it grabs that strip from the primary screen, caches the result and emits changed
 * only when a reading differs. Its single-shot timer re-reads once after the first query and again
 * after measureSoon.
 */
#include "platform/desktop/tray/BarAppearance.h"

#include "platform/desktop/tray/PopupPlacement.h"
#include "platform/desktop/tray/TrayStatusItem.h"

#include <QGuiApplication>
#include <QLoggingCategory>
#include <QPixmap>
#include <QScreen>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>
#include <vector>

namespace kestrova::platform::desktop {

// Debug messages are off by default, so the reading logged in measure shows only when this
// category is enabled.
Q_LOGGING_CATEGORY(lcBarLook, "kestrova.platform.desktop.tray.bar", QtInfoMsg)

namespace {

// How long after the first reading the panels are read again, and after a change of the desktop's look.
constexpr int kSettleMilliseconds = 3000;
// Delay after measureSoon; since restarting the shared timer resets it, this can also replace a
// pending settle reading.
constexpr int kRepaintMilliseconds = 500;

} // namespace

std::optional<SymbolImage::Appearance> appearanceOfBar(const QImage &around, QRect skip) {
    const QImage pixels = around.convertToFormat(QImage::Format_RGB32);
    std::vector<double> levels;
    levels.reserve(std::size_t(pixels.width()) * std::size_t(pixels.height()));
    // Decodes sRGB to linear light, so each level is a relative luminance from 0 to 1.
    const auto linear = [](int channel) {
        const double value = channel / 255.0;
        return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    for (int y = 0; y < pixels.height(); ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(pixels.constScanLine(y));
        for (int x = 0; x < pixels.width(); ++x) {
            if (skip.contains(x, y))
                continue;
            levels.push_back(0.2126 * linear(qRed(row[x])) + 0.7152 * linear(qGreen(row[x])) +
                             0.0722 * linear(qBlue(row[x])));
        }
    }
    if (levels.empty())
        return std::nullopt;
    // A median, not a mean: the test's 28x28 image with a 24x24 icon skipped keeps 208 margin
    // pixels, and a neighbour's 56 ink pixels are under half of them, so the middle level is the
    // bar's.
    const auto middle = levels.begin() + std::ptrdiff_t(levels.size() / 2);
    std::nth_element(levels.begin(), middle, levels.end());
    // Below this brightness white ink stands out from the bar more than black ink does.
    const double evenContrast = std::sqrt(1.05 * 0.05) - 0.05;
    // evenContrast (about 0.179) is where white and black ink have equal contrast ratios,
    // 1.05/(L+0.05) = (L+0.05)/0.05; a 0x55 grey (about 0.09) reads dark and 0x80 (about 0.22)
    // light.
    return *middle < evenContrast ? SymbolImage::Appearance::dark : SymbolImage::Appearance::light;
}

QRect widestPanelStrip(const QRect &geometry, const QRect &available) {
    // A work area outside this screen's geometry says nothing about its panels.
    if (available.isEmpty() || !geometry.contains(available))
        return {};
    const std::array<QRect, 4> strips{
        QRect(QPoint(geometry.left(), geometry.top()), QPoint(geometry.right(), available.top() - 1)),
        QRect(QPoint(geometry.left(), available.bottom() + 1), QPoint(geometry.right(), geometry.bottom())),
        QRect(QPoint(geometry.left(), geometry.top()), QPoint(available.left() - 1, geometry.bottom())),
        QRect(QPoint(available.right() + 1, geometry.top()), QPoint(geometry.right(), geometry.bottom())),
    };
    QRect widest;
    for (const QRect &strip : strips) {
        // A side with no room gives an invalid rectangle and is skipped; on equal areas the
        // earlier strip, in top, bottom, left, right order, wins.
        if (strip.isValid() &&
            qint64(strip.width()) * strip.height() > qint64(widest.width()) * widest.height())
            widest = strip;
    }
    return widest;
}

PanelBarLook &PanelBarLook::shared() {
    static auto *look = new PanelBarLook;
    return *look;
}

PanelBarLook::PanelBarLook() {
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &PanelBarLook::measure);
}

std::optional<SymbolImage::Appearance> PanelBarLook::appearance() {
    // The first call reads at once and schedules one more reading after the settle delay.
    if (!std::exchange(m_read, true)) {
        measure();
        m_timer.start(kSettleMilliseconds);
    }
    return m_appearance;
}

void PanelBarLook::measureSoon() {
    if (m_read)
        m_timer.start(kRepaintMilliseconds);
}

void PanelBarLook::measure() {
    if (QGuiApplication::platformName() != QLatin1String("xcb") ||
        currentDisplaySession() != DisplaySession::x11)
        return;
    QScreen *screen = QGuiApplication::primaryScreen();
    const std::vector<ScreenArea> areas = currentScreenAreas();
    if (!screen || areas.empty())
        return;
    const QRect strip = widestPanelStrip(areas.front().geometry, areas.front().available);
    if (strip.isEmpty())
        return;
    // grabWindow takes coordinates relative to the screen, so the strip is moved out of
    // virtual-desktop coordinates.
    const QRect local = strip.translated(-screen->geometry().topLeft());
    const auto appearance =
        appearanceOfBar(screen->grabWindow(0, local.x(), local.y(), local.width(), local.height()).toImage());
    // An unreadable or unchanged reading keeps the cached value and emits nothing.
    if (!appearance || appearance == m_appearance)
        return;
    m_appearance = appearance;
    qCDebug(lcBarLook) << "the panels at" << strip << "are"
                       << (*appearance == SymbolImage::Appearance::dark ? "dark" : "light");
    Q_EMIT changed();
}

} // namespace kestrova::platform::desktop
