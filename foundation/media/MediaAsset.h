#pragma once

#include "foundation/media/AVFormat.h"
#include "foundation/time/Duration.h"

#include <QByteArray>
#include <QImage>
#include <QLatin1String>
#include <QSize>
#include <QSizeF>
#include <QTransform>

#include <chrono>
#include <memory>
#include <optional>

namespace kestrova {

namespace ErrorDomain {
// Movie files that cannot be read; the description carries the media library's reason.
inline constexpr QLatin1String media{"MediaErrorDomain"};
} // namespace ErrorDomain

// How long one movie file may be read for its tracks, sizes and frames before the reading gives up. Less
// than the time the menus wait for a file's facts, so that a worker never outlives its reader's wait.
inline constexpr std::chrono::milliseconds kMediaReadingTimeLimit{1500};

class MediaAsset;

// One picture of a movie and when it is shown, in seconds of the movie's clock.
struct MovieFrame {
    QImage picture;
    double seconds = 0;
};

// A stretch of a movie's sound: interleaved signed 16-bit samples, and when the first of them is heard, in
// seconds of the movie's clock.
struct MovieSound {
    QByteArray samples;
    double seconds = 0;
};

struct SoundFormat {
    int sampleRate = 0;
    int channels = 0;
    int bytesPerSecond() const { return sampleRate * channels * 2; }
};

// One track of a movie file.
struct MediaTrack {
    int streamIndex = -1;
    MediaType mediaType = MediaType::video;
    // The size of the coded pictures, before the track's transform.
    QSizeF naturalSize;
    // How the pictures are to be shown (a rotation for a portrait recording), translation left out.
    QTransform preferredTransform;
    // The movie the track belongs to; none once the movie was closed.
    std::weak_ptr<MediaAsset> asset;

    // The size in pixels at which the track is shown: the natural size under the preferred transform, as
    // absolute values; a frame's size when the transform collapses it. Nothing for a track of zero size or
    // without any picture. Throws the error of a movie that cannot be read further.
    std::optional<QSize> dimensions() const;
};

// A movie file opened for reading through the system's media library. Reading is bounded: nothing but a
// regular file is opened (no FIFO, device or link), reading stops at a time limit and after a byte budget,
// the file may open no other file or URL (playlists and references stay unread), and a picture is decoded
// only up to a pixel count, however large its header says it is. One thread at a time.
class MediaAsset : public std::enable_shared_from_this<MediaAsset> {
public:
    // Opens the file and reads its header. Throws the error of a file that is no readable movie.
    static std::shared_ptr<MediaAsset> open(const QByteArray &path,
                                            std::chrono::milliseconds timeLimit = kMediaReadingTimeLimit);
    // Opens the file to be played through, as the container `containerFormat` (the library's name, such as
    // "mpegts") and nothing else, with neither time limit nor byte budget: for a process bounded as a whole.
    static std::shared_ptr<MediaAsset> openStream(const QByteArray &path, const char *containerFormat);
    ~MediaAsset();
    MediaAsset(const MediaAsset &) = delete;
    MediaAsset &operator=(const MediaAsset &) = delete;

    // The first track of pictures (cover art stored beside the sound is no track), or nothing.
    std::optional<MediaTrack> firstVideoTrack();

    // The frame of `track` shown at `time`, at its own size (turned by the track's transform when
    // `appliesPreferredTrackTransform`), or nothing when it cannot be had.
    std::optional<QImage> frameImage(const MediaTrack &track, Duration time,
                                     bool appliesPreferredTrackTransform);

    // The frame of `track` that follows the last one given (the first one at first), fitted into `fitting`
    // pixels with its proportions kept; nothing at the end of the track or where it cannot be read further.
    std::optional<MovieFrame> nextFrame(const MediaTrack &track, QSize fitting);
    // Goes back to the start of the track: nextFrame then gives its first frame again.
    void rewind(const MediaTrack &track);

    // From now on nextFrame also decodes the first sound track it reads past, at the track's own rate as
    // one or two channels; takeSound gives what was decoded. Nothing where the movie has no sound that can
    // be decoded.
    std::optional<SoundFormat> decodeSound();
    MovieSound takeSound();

    // Pictures with more pixels than this are not decoded: 8K video fits, a header claiming more is
    // taken for damaged.
    static constexpr qint64 kMaximumFramePixels = 7680LL * 4320LL;
    // At most this many bytes are read from one file.
    static constexpr qint64 kReadingBudget = 64LL * 1024 * 1024;

    struct Reading;
    struct Playing;
    struct Hearing;

private:
    explicit MediaAsset(std::unique_ptr<Reading> reading);
    static std::shared_ptr<MediaAsset> open(const QByteArray &path, std::chrono::milliseconds timeLimit,
                                            qint64 readingBudget, const char *containerFormat);
    std::unique_ptr<Reading> m_reading;
    std::unique_ptr<Playing> m_playing;
    std::unique_ptr<Hearing> m_hearing;
};

// The first video track's displayed size of the movie at `path`, or nothing (no such track, no size, a
// file that cannot be read: the error is dropped).
std::optional<QSize> movieDimensions(const QByteArray &path);

} // namespace kestrova
