#include "QuickLookPreview.h"

#include "foundation/media/DocumentPages.h"
#include "foundation/media/MoviePlayer.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <optional>
#include <thread>

namespace kestrova {

QuickLookPreview::QuickLookPreview(QWidget *parent)
    : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void QuickLookPreview::setText(const QString &text) {
    stopMovie();
    m_text = text;
    m_picture = {};
    m_documentPath.clear();
    m_pageCount = 0;
    update();
}

void QuickLookPreview::setPicture(const QImage &picture) {
    stopMovie();
    m_picture = picture;
    m_text.clear();
    m_documentPath.clear();
    m_pageCount = 0;
    update();
}

void QuickLookPreview::setDocument(const QByteArray &path, const QImage &firstPage, int pageCount) {
    setPicture(firstPage);
    m_documentPath = path;
    m_pageCount = std::max(pageCount, 1);
    m_pageIndex = m_wantedPage = 0;
    m_pageWidth = firstPage.width();
}

void QuickLookPreview::setMovie(const QByteArray &path, const QImage &stillPicture) {
    setPicture(stillPicture);
    m_stillPicture = stillPicture;
    m_moviePath = path;
    if (isVisible())
        startMovie();
}

bool QuickLookPreview::isPlaying() const {
    return m_player && m_player->isPlaying();
}

bool QuickLookPreview::isMovieRunning() const {
    return m_player && m_player->isRunning();
}

void QuickLookPreview::togglePlayback() {
    if (!m_player || !m_player->isRunning())
        return;
    if (m_player->isPlaying())
        m_player->pause();
    else
        m_player->play();
}

void QuickLookPreview::stopMovie() {
    m_moviePath.clear();
    if (m_player)
        m_player->stop();
}

void QuickLookPreview::startMovie() {
    if (m_moviePath.isEmpty() || isMovieRunning())
        return;
    if (!m_player) {
        m_player = new MoviePlayer(this);
        connect(m_player, &MoviePlayer::frameShown, this, [this](const QImage &frame) {
            if (m_moviePath.isEmpty())
                return;
            m_picture = frame;
            update();
        });
    }
    m_picture = m_stillPicture;
    update();
    const qreal scale = devicePixelRatioF();
    m_player->start(m_moviePath, QSize(int(std::ceil(width() * scale)), int(std::ceil(height() * scale))));
}

void QuickLookPreview::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    startMovie();
}

void QuickLookPreview::hideEvent(QHideEvent *event) {
    // A closed menu hides its rows: the movie stops with it, and shows its still picture when shown again.
    if (m_player)
        m_player->stop();
    QWidget::hideEvent(event);
}

void QuickLookPreview::showPage(int index) {
    if (m_documentPath.isEmpty())
        return;
    m_wantedPage = std::clamp(index, 0, m_pageCount - 1);
    drawWantedPage();
}

void QuickLookPreview::drawWantedPage() {
    // One page at a time: pages asked for while one is drawn are skipped to the last of them.
    if (m_isDrawing || m_wantedPage == m_pageIndex)
        return;
    m_isDrawing = true;
    // A thread of its own, as the file's details are read: the file may be on a mount that stalls.
    std::thread([self = QPointer(this), path = m_documentPath, index = m_wantedPage, width = m_pageWidth] {
        std::optional<DocumentPage> page = drawDocumentPage(path, index, width, kDocumentPreviewLimits);
        QImage picture = page ? std::move(page->picture) : QImage();
        if (QCoreApplication *application = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                application,
                [self, index, picture = std::move(picture)] {
                    if (self)
                        self->takePage(index, picture);
                },
                Qt::QueuedConnection);
    }).detach();
}

void QuickLookPreview::takePage(int index, const QImage &picture) {
    m_isDrawing = false;
    if (!picture.isNull()) {
        m_picture = picture;
        m_pageIndex = index;
        update();
    } else if (m_wantedPage == index) {
        // Not drawn: the page shown stays, and asking again is asking anew.
        m_wantedPage = m_pageIndex;
    }
    drawWantedPage();
}

void QuickLookPreview::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!m_picture.isNull()) {
        QSizeF fitted = QSizeF(m_picture.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
        // A movie's still (an icon, where it has no thumbnail) is never enlarged; its frames fill the box.
        if (isMovie() && m_picture.cacheKey() == m_stillPicture.cacheKey())
            fitted = fitted.boundedTo(m_picture.deviceIndependentSize());
        const QRectF target(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2),
                            fitted);
        painter.drawImage(target, m_picture);
        // A page is white, as a menu mostly is: its edge shows where it ends.
        if (m_pageCount > 0) {
            painter.setPen(palette().color(QPalette::Mid));
            painter.drawRect(target.adjusted(0.5, 0.5, -0.5, -0.5));
        }
        return;
    }
    if (m_text.isNull())
        return;
    painter.fillRect(rect(), palette().color(QPalette::Base));
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    QFont small = font();
    small.setPointSizeF(10);
    painter.setFont(small);
    painter.setPen(palette().color(QPalette::Text));
    painter.setClipRect(rect().adjusted(1, 1, -1, -1));
    painter.drawText(QRectF(rect()).adjusted(8, 12, -8, -8), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop,
                     m_text);
}

} // namespace kestrova
