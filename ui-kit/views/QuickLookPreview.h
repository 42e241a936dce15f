#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QWidget>

namespace kestrova {

class MoviePlayer;

// Shows what a file holds inside another view: its text on a page, its picture fitted into the view with
// its proportions kept, a document's pages one at a time, or a movie. The caller reads the file and hands
// over text, a picture or a document's first page; further pages are drawn off the main thread as they are
// asked for. A movie shows its first frame while the view is shown, still and silent until it is played;
// hiding the view ends its player.
// Mouse events pass through to the view around the preview, so a drag that starts on it drags whatever that
// view drags.
class QuickLookPreview : public QWidget {
    Q_OBJECT

public:
    explicit QuickLookPreview(QWidget *parent = nullptr);

    void setText(const QString &text);
    void setPicture(const QImage &picture);
    // The document at `path`, of `pageCount` pages, showing its first page `firstPage`; the others are drawn
    // as wide.
    void setDocument(const QByteArray &path, const QImage &firstPage, int pageCount);
    // The movie at `path`, showing `stillPicture` (its thumbnail or icon) until its first frame arrives, and
    // for good where it cannot be played.
    void setMovie(const QByteArray &path, const QImage &stillPicture);
    bool isMovie() const { return !m_moviePath.isEmpty(); }
    bool isPlaying() const;
    // Whether a player runs for the movie now (while the view is shown, until it fails).
    bool isMovieRunning() const;
    // Plays the movie from its frame shown, or pauses it.
    void togglePlayback();

    const QString &text() const { return m_text; }
    const QImage &picture() const { return m_picture; }

    int pageCount() const { return m_pageCount; }
    // The page shown now, and the one asked for last (the same once it is drawn).
    int pageIndex() const { return m_pageIndex; }
    int wantedPage() const { return m_wantedPage; }
    // Asks for page `index`, within the document's pages; shown once drawn. A page that cannot be drawn
    // leaves the one shown.
    void showPage(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void drawWantedPage();
    void takePage(int index, const QImage &picture);
    void startMovie();
    void stopMovie();

    QString m_text;
    QImage m_picture;
    QByteArray m_documentPath;
    int m_pageCount = 0;
    int m_pageIndex = 0;
    int m_wantedPage = 0;
    int m_pageWidth = 0;
    bool m_isDrawing = false;
    QByteArray m_moviePath;
    QImage m_stillPicture;
    MoviePlayer *m_player = nullptr;
};

} // namespace kestrova
