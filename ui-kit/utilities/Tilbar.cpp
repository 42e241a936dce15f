/*
 * Draws progress onto the application's dock icon and announces the same progress to docks as a
 * Unity LauncherEntry Update signal on D-Bus, with a count for badges. All state lives in one
 * process-wide static. setProgress, or a followed Progress through deferred observers, stores the
 * value and decides whether the change is worth a redraw. updateDockIcon then renders the chosen
 * style over the window icon through drawIcon and sends the launcher entry. setStyle only stores
 * the style, which takes effect at the next redraw.
 */
#include "Tilbar.h"

#include "foundation/app/KvApp.h"

#include <QDBusMessage>
#include <QFont>
#include <QGuiApplication>
#include <QIcon>
#include <QMetaObject>
#include <QPainter>
#include <QTimer>
#include <QtMath>

#include <cmath>
#include <cstdlib>

namespace kestrova {

namespace {

struct State {
    double progress = 0;
    // The value at the last redraw; 0 also makes the next setProgress redraw unconditionally.
    double lastDrawnProgress = 0;
    // Whether the last redraw put an overlay on the icon, compared with each new value to catch a
    // crossing.
    bool showsOverlay = false;
    // No progress followed any more: the indicator is gone, not an empty one shown.
    bool isCleared = false;
    Tilbar::Style style = Tilbar::Bar{};
    // Turns null if the followed Progress is destroyed.
    QPointer<Progress> instance;
    QMetaObject::Connection fractionObservation;
    QMetaObject::Connection finishedObservation;
    // Keeps its previous image when the window icon is null.
    QImage dockImage;
    int redraws = 0;
    // Empty means the session bus.
    std::optional<QDBusConnection> connection;
};

State &state() {
    static State shared;
    return shared;
}

bool drawsOverlay(double progress) {
    // Only progress in [0, 1) gets an overlay; 1 and negative values show the plain icon.
    return progress >= 0 && progress < 1;
}

// The first `fraction` of the path, as a polyline fine enough for a stroke.
QPainterPath leadingPart(const QPainterPath &path, double fraction) {
    QPainterPath part;
    fraction = std::clamp(fraction, 0.0, 1.0);
    if (fraction <= 0)
        return part;
    constexpr int kSteps = 240;
    part.moveTo(path.pointAtPercent(0));
    // Segments scale with the fraction, with at least one: 0.25 gives 60 of the 240 that a full
    // path uses.
    const int steps = std::max(1, int(std::ceil(kSteps * fraction)));
    for (int step = 1; step <= steps; ++step)
        part.lineTo(path.pointAtPercent(fraction * step / steps));
    return part;
}

// One full turn from twelve o'clock, clockwise as seen, around `centre` in y-down coordinates.
QPainterPath ringPath(QPointF centre, double radius) {
    QPainterPath path;
    const QRectF box(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
    path.arcMoveTo(box, 90);
    path.arcTo(box, 90, -360);
    return path;
}

void strokeLeading(QPainter &painter, const QPainterPath &path, double fraction, const QColor &color,
                   double width, Qt::PenCapStyle cap) {
    QPen pen(color, width);
    pen.setCapStyle(cap);
    painter.strokePath(leadingPart(path, fraction), pen);
}

void drawBar(QPainter &painter, const QRectF &r, double progress) {
    // 20 points above the bottom edge, 10 high.
    const QRectF track(r.left(), r.bottom() - 30, r.width(), 10);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgbF(1, 1, 1, 0.8));
    painter.drawRoundedRect(track, 5, 5);
    const QRectF inner = track.adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setBrush(QColor::fromRgbF(0, 0, 0, 0.8));
    painter.drawRoundedRect(inner, inner.height() / 2, inner.height() / 2);
    // The fill is inset one pixel inside the track and scaled by the clamped progress: on a 128
    // icon, 126 * 0.5 = 63 pixels at half.
    QRectF filled = track.adjusted(1, 1, -1, -1);
    filled.setWidth(filled.width() * std::clamp(progress, 0.0, 1.0));
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(filled, filled.height() / 2, filled.height() / 2);
}

void drawBadge(QPainter &painter, const QRectF &r, const Tilbar::Badge &badge, double progress) {
    // b is the badge radius, 128 / 4.8 ≈ 26.7 on a 128 icon, and the badge is centred b + 4 in
    // from the top and right edges.
    const double b = r.width() / 4.8;
    const QPointF centre(r.right() - b - 4, r.top() + b + 4);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgbF(0, 0, 0, 0.3));
    // A dark disc shifted one pixel left and down serves as a shadow under the light disc.
    painter.drawEllipse(centre + QPointF(-1, 1), b, b);
    painter.setBrush(QColor::fromRgbF(0.94, 0.96, 1, 1));
    painter.drawEllipse(centre, b, b);
    strokeLeading(painter, ringPath(centre, b - 3), progress, badge.color, 6, Qt::FlatCap);

    const QString text = Tilbar::badgeText(badge.badgeValue ? badge.badgeValue() : 0);
    // Font pixel size by text length: 30 for 1 character, 23 for 2, 19 for 3 and 15 for 4; an
    // empty text, or one of five or more characters, draws no number.
    static const int sizes[] = {0, 30, 23, 19, 15};
    const int size = text.size() < 5 ? sizes[text.size()] : 0;
    if (size == 0)
        return;
    QFont font = QGuiApplication::font();
    font.setBold(true);
    font.setPixelSize(size);
    painter.setFont(font);
    painter.setPen(QColor::fromRgbF(0.23, 0.23, 0.24, 1));
    const double side = 2 * b - 5;
    painter.drawText(QRectF(centre.x() - side / 2, centre.y() - side / 2, side, side), Qt::AlignCenter, text);
}

QImage applicationIcon() {
    const QIcon icon = QGuiApplication::windowIcon();
    // 128 by 128, the size for which the bar's fixed pixel offsets are laid out.
    return icon.isNull() ? QImage() : icon.pixmap(128, 128).toImage();
}

void sendLauncherEntry(double progress, bool isShown, const Tilbar::Style &style) {
    State &s = state();
    // A connection set through setLauncherEntryConnection wins over the session bus; an
    // unconnected bus drops the update silently.
    QDBusConnection connection = s.connection ? *s.connection : QDBusConnection::sessionBus();
    if (!connection.isConnected())
        return;
    QVariantMap properties{{QStringLiteral("progress"), std::clamp(progress, 0.0, 1.0)},
                           {QStringLiteral("progress-visible"), isShown}};
    // Only the badge style carries a count, shown exactly when the progress is.
    if (const auto *badge = std::get_if<Tilbar::Badge>(&style)) {
        properties.insert(QStringLiteral("count"), qint64(badge->badgeValue ? badge->badgeValue() : 0));
        properties.insert(QStringLiteral("count-visible"), isShown);
    }
    QDBusMessage update = QDBusMessage::createSignal(QStringLiteral("/org/kestrova/Kestrova/LauncherEntry"),
                                                     QStringLiteral("com.canonical.Unity.LauncherEntry"),
                                                     QStringLiteral("Update"));
    // Docks match the entry by the desktop-file URI built from the application id.
    update << QStringLiteral("application://%1.desktop").arg(KvApp::id()) << properties;
    connection.send(update);
}

} // namespace

double Tilbar::progress() {
    return state().progress;
}

void Tilbar::setProgress(double progress) {
    State &s = state();
    s.progress = progress;
    // A new value un-clears the indicator, so the overlay can return.
    s.isCleared = false;
    // Crossing between the overlay and the plain icon is always shown, however small the step: a finished
    // task must not leave "99 %" on the icon.
    if (s.lastDrawnProgress == 0 || std::abs(s.lastDrawnProgress - progress) > 0.01 ||
        drawsOverlay(progress) != s.showsOverlay) {
        // Steps are measured from the last drawn value, not the previous one: 0.5, 0.504, 0.508,
        // 0.512 redraws only at 0.512.
        s.lastDrawnProgress = progress;
        updateDockIcon();
    }
}

Progress *Tilbar::progressInstance() {
    return state().instance;
}

void Tilbar::setProgressInstance(Progress *progress) {
    State &s = state();
    // Old observers are dropped first, so at most one Progress drives the indicator.
    QObject::disconnect(s.fractionObservation);
    QObject::disconnect(s.finishedObservation);
    s.instance = progress;
    // Null clears the indicator and redraws at once, so the overlay and the dock's bar vanish
    // instead of standing empty.
    if (!progress) {
        s.progress = 0;
        s.isCleared = true;
        s.lastDrawnProgress = 0;
        updateDockIcon();
        return;
    }
    // The current fraction is not drawn until the Progress reports a change. The lambdas hold a
    // guarded pointer, so a Progress destroyed before the timer fires is skipped.
    const QPointer<Progress> followed(progress);
    s.fractionObservation =
        QObject::connect(progress, &Progress::fractionCompletedChanged, progress, [followed] {
            QTimer::singleShot(0, QCoreApplication::instance(), [followed] {
                if (followed && !followed->isCancelled() && !followed->isFinished())
                    setProgress(followed->fractionCompleted());
            });
        });
    // Finishing is drawn here as 1; the fraction observer ignores a finished Progress.
    s.finishedObservation = QObject::connect(progress, &Progress::finishedChanged, progress, [followed] {
        QTimer::singleShot(0, QCoreApplication::instance(), [followed] {
            if (followed && !followed->isCancelled() && followed->isFinished())
                setProgress(1);
        });
    });
}

const Tilbar::Style &Tilbar::style() {
    return state().style;
}

void Tilbar::setStyle(Style style) {
    // Stored only; the icon keeps its old look until the next redraw.
    state().style = std::move(style);
}

QImage Tilbar::dockImage() {
    return state().dockImage;
}

int Tilbar::redrawCount() {
    return state().redraws;
}

void Tilbar::setLauncherEntryConnection(const QDBusConnection &connection) {
    state().connection = connection;
}

QString Tilbar::badgeText(qint64 value) {
    // The magnitude as unsigned, so that the most negative value has one too.
    const quint64 magnitude = value < 0 ? quint64(0) - quint64(value) : quint64(value);
    const QString sign = value < 0 ? QStringLiteral("-") : QString();
    if (magnitude <= 999)
        return sign + QString::number(magnitude);
    if (magnitude <= 9999)
        return sign + QString::number(magnitude / 1000) + QLatin1Char('k');
    return sign + QStringLiteral("9k+");
}

QPainterPath Tilbar::squirclePath(const QRectF &rect, double cornerRadius) {
    // k is the corner length, capped at half the shorter side. For a square with a radius of half
    // its width, the straight parts have zero length and only the four corners remain.
    const double k = std::min(std::min(rect.width(), rect.height()) / 2, cornerRadius);
    const double minX = rect.left(), maxX = rect.right(), minY = rect.top(), maxY = rect.bottom();
    QPainterPath path;
    // Starts just after the top-left corner and runs clockwise as seen on a y-down image.
    path.moveTo(minX + k, minY);
    path.lineTo(maxX - k, minY);
    // Both control points sit on the corner itself, pulling the curve closer to it than a circular
    // arc would.
    path.cubicTo(QPointF(maxX, minY), QPointF(maxX, minY), QPointF(maxX, minY + k));
    path.lineTo(maxX, maxY - k);
    path.cubicTo(QPointF(maxX, maxY), QPointF(maxX, maxY), QPointF(maxX - k, maxY));
    path.lineTo(minX + k, maxY);
    path.cubicTo(QPointF(minX, maxY), QPointF(minX, maxY), QPointF(minX, maxY - k));
    path.lineTo(minX, minY + k);
    path.cubicTo(QPointF(minX, minY), QPointF(minX, minY), QPointF(minX + k, minY));
    return path;
}

QImage Tilbar::drawIcon(const QImage &icon, const Style &style, double progress) {
    QImage image = icon.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF r(QPointF(0, 0), QSizeF(image.size()));
    std::visit(
        [&](const auto &chosen) {
            using Kind = std::decay_t<decltype(chosen)>;
            if constexpr (std::is_same_v<Kind, Bar>) {
                drawBar(painter, r, progress);
            } else if constexpr (std::is_same_v<Kind, Squircle>) {
                // 14.4 pixels in from each edge, plus the optional extra inset: a 99.2-pixel
                // square on a 128 icon.
                const QRectF inner = r.adjusted(14.4, 14.4, -14.4, -14.4)
                                         .adjusted(chosen.inset.value_or(0), chosen.inset.value_or(0),
                                                   -chosen.inset.value_or(0), -chosen.inset.value_or(0));
                // Reversed, so the stroke starts at the top and runs counter-clockwise as seen,
                // down the left side first.
                const QPainterPath path = squirclePath(inner, 0.5 * inner.width()).toReversed();
                // The 1.02 factor closes the outline early: from about 0.98 on, the fraction
                // clamps to 1.
                strokeLeading(painter, path, progress * 1.02, chosen.color, 5, Qt::RoundCap);
            } else if constexpr (std::is_same_v<Kind, Circle>) {
                strokeLeading(painter, ringPath(r.center(), chosen.radius), progress, chosen.color, 4,
                              Qt::RoundCap);
            } else if constexpr (std::is_same_v<Kind, Badge>) {
                drawBadge(painter, r, chosen, progress);
            } else if (chosen.drawHandler) {
                chosen.drawHandler(painter, r);
            }
        },
        style);
    return image;
}

void Tilbar::updateDockIcon() {
    State &s = state();
    // A cleared indicator never draws, whatever progress is stored.
    s.showsOverlay = !s.isCleared && drawsOverlay(s.progress);
    // Counts every call, even when no icon could be drawn.
    ++s.redraws;
    // Without a window icon the previous dock image stays, but the launcher entry is still sent.
    if (const QImage icon = applicationIcon(); !icon.isNull())
        s.dockImage = s.showsOverlay ? drawIcon(icon, s.style, s.progress) : icon;
    sendLauncherEntry(s.progress, s.showsOverlay, s.style);
}

} // namespace kestrova
