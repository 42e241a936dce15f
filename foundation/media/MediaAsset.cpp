/*
 * Opens a movie file through the media library with a reader of its own, so every byte passes
 * through readPacket and seekTo, held to the deadline and byte budget kept in Reading. The
 * interrupt callback stops the library's other waits at the same deadline. MediaAsset::open builds
 * the Reading (file, buffer, I/O context, format context) and hands it to the asset, which owns it
 * for its life. frameImage decodes one frame with a decoder of its own. nextFrame keeps its
 * decoder in Playing and passes the sound packets it reads to Hearing, which decodeSound sets up
 * and takeSound empties.
 */
#include "MediaAsset.h"

#include "foundation/errors/Error.h"
#include "foundation/files/FileSystemCalls_p.h"
#include "foundation/media/MediaLibraries.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <limits>
#include <mutex>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrova {

using Clock = std::chrono::steady_clock;

namespace {

// Only reached once MediaAsset::open saw the libraries load: every other use is on an open asset.
const media::Libav &av() {
    return *media::libav();
}

} // namespace

// Everything the library reads through for one file. The I/O context and the interrupt callback
// hold a pointer to it, so it must keep one address for the asset's life, which the unique_ptr in
// MediaAsset gives.
struct MediaAsset::Reading {
    int fd = -1;
    Clock::time_point deadline;
    // Bytes handed to the library so far. This is compared with budget before each read, so the
    // last read may pass the budget by up to that read's size.
    qint64 consumed = 0;
    // openStream sets the largest qint64 here, which consumed never reaches.
    qint64 budget = MediaAsset::kReadingBudget;
    AVIOContext *io = nullptr;
    AVFormatContext *format = nullptr;
    // Set once avformat_find_stream_info was tried, whether or not it worked, so firstVideoTrack
    // never probes twice.
    bool hasStreamInfo = false;

    bool isOverTime() const { return Clock::now() >= deadline; }

    // Frees in the reverse of the order open builds: the format context first, then the buffer the
    // I/O context now holds with the context itself, then the file.
    ~Reading() {
        // With our own reader the format context leaves the reader to us.
        av().avformat_close_input(&format);
        if (io) {
            av().av_freep(&io->buffer);
            av().avio_context_free(&io);
        }
        // fd is still -1 when open threw before the file was opened, as the Reading is destroyed
        // by the throw.
        if (fd >= 0)
            ::close(fd);
    }
};

namespace {

constexpr int kReadBufferSize = 64 * 1024;

// The library's text for an error code; the zeroed array gives an empty text if nothing is
// written.
QString libraryErrorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av().av_strerror(code, text, sizeof text);
    return QString::fromLocal8Bit(text);
}

// The code is kept as the library's negative value, so for a missing file the error carries
// AVERROR(ENOENT).
Error mediaError(int code, const QByteArray &path) {
    return Error(
        ErrorDomain::media, code,
        {{ErrorKey::localizedDescription, QStringLiteral("The movie “%1” could not be read: %2")
                                              .arg(QFile::decodeName(path), libraryErrorText(code))}});
}

// Reader callback. Past the deadline it gives AVERROR_EXIT, and with the budget spent it gives
// EFBIG, both checked before reading. A read interrupted by a signal is retried, and 0 bytes means
// the end. Example: with consumed 10 bytes under a 64 MiB budget, a full 64 KiB read still goes
// through.
int readPacket(void *opaque, uint8_t *buffer, int size) {
    auto *reading = static_cast<MediaAsset::Reading *>(opaque);
    if (reading->isOverTime())
        return AVERROR_EXIT;
    if (reading->consumed >= reading->budget)
        return AVERROR(EFBIG);
    for (;;) {
        const ssize_t count = ::read(reading->fd, buffer, size_t(size));
        if (count > 0) {
            reading->consumed += count;
            return int(count);
        }
        if (count == 0)
            return AVERROR_EOF;
        if (errno != EINTR)
            return AVERROR(errno);
    }
}

// Seek callback. AVSEEK_SIZE asks only for the file's size, which fstat answers without moving.
// Otherwise the AVSEEK_FORCE bit is masked off, leaving a plain whence for lseek.
int64_t seekTo(void *opaque, int64_t offset, int whence) {
    auto *reading = static_cast<MediaAsset::Reading *>(opaque);
    if (whence & AVSEEK_SIZE) {
        struct stat status {};
        return ::fstat(reading->fd, &status) == 0 ? int64_t(status.st_size) : AVERROR(errno);
    }
    const off_t position = ::lseek(reading->fd, off_t(offset), whence & ~AVSEEK_FORCE);
    return position < 0 ? AVERROR(errno) : int64_t(position);
}

// Polled by the library during long work; a nonzero answer makes it give up even while no read is
// pending.
int interruptWhenOverTime(void *opaque) {
    return static_cast<MediaAsset::Reading *>(opaque)->isOverTime() ? 1 : 0;
}

// Damaged movies make the library complain on the standard error; nothing there is for the user.
void silenceLibraryLog() {
    // call_once sets the level once per process, whichever thread opens a movie first.
    static std::once_flag silenced;
    std::call_once(silenced, [] { av().av_log_set_level(AV_LOG_QUIET); });
}

// Refuses non-positive sizes and more than 7680 × 4320 = 33,177,600 pixels. The product is taken
// in qint64, so a header of 100,000 × 100,000 cannot overflow int before the comparison.
bool isDecodable(int width, int height) {
    return width > 0 && height > 0 && qint64(width) * height <= MediaAsset::kMaximumFramePixels &&
           av().av_image_check_size(unsigned(width), unsigned(height), 0, nullptr) == 0;
}

// The linear part of the track's display matrix (16.16 fixed point, rows a b u / c d v / x y w).
QTransform displayTransform(const AVStream *stream) {
    size_t size = 0;
    const auto *matrix = reinterpret_cast<const int32_t *>(
        av().av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size));
    // Fewer than nine entries count as no matrix, giving the identity.
    if (!matrix || size < 9 * sizeof(int32_t))
        return {};
    constexpr double kOne = 65536.0;
    // Entries 0, 1, 3 and 4 become m11, m12, m21 and m22, divided by 65536 out of 16.16. Example:
    // 0, 65536, -65536, 0 gives m11 0, m12 1, m21 -1, m22 0.
    return QTransform(matrix[0] / kOne, matrix[1] / kOne, matrix[3] / kOne, matrix[4] / kOne, 0, 0);
}

// The library's free functions take the pointer's address and null it, so each deleter works on
// its own parameter copy.
struct CodecContextDeleter {
    void operator()(AVCodecContext *context) const { av().avcodec_free_context(&context); }
};
struct FrameDeleter {
    void operator()(AVFrame *frame) const { av().av_frame_free(&frame); }
};
struct PacketDeleter {
    void operator()(AVPacket *packet) const { av().av_packet_free(&packet); }
};
using CodecContext = std::unique_ptr<AVCodecContext, CodecContextDeleter>;
using Frame = std::unique_ptr<AVFrame, FrameDeleter>;
using Packet = std::unique_ptr<AVPacket, PacketDeleter>;

// Gives null when no decoder exists for the codec, when the header's size fails isDecodable (a
// size of 0 included), or when setup fails. CodecContext frees the context on each early return.
CodecContext openDecoder(const AVStream *stream) {
    const AVCodecParameters *parameters = stream->codecpar;
    const AVCodec *codec = av().avcodec_find_decoder(parameters->codec_id);
    if (!codec || !isDecodable(parameters->width, parameters->height))
        return nullptr;
    CodecContext context(av().avcodec_alloc_context3(codec));
    if (!context || av().avcodec_parameters_to_context(context.get(), parameters) < 0)
        return nullptr;
    // One picture at a time: threads would each hold frames of their own.
    context->thread_count = 1;
    // The decoder itself refuses larger pictures, even when a later frame's size differs from the
    // header's.
    context->max_pixels = MediaAsset::kMaximumFramePixels;
    context->pkt_timebase = stream->time_base;
    if (av().avcodec_open2(context.get(), codec, nullptr) < 0)
        return nullptr;
    return context;
}

// The frame as a picture of `size` pixels (its own size where empty).
std::optional<QImage> imageOfFrame(const AVFrame *frame, QSize size = {}) {
    // Checked again, since a decoded frame's size may differ from the header's.
    if (!isDecodable(frame->width, frame->height))
        return std::nullopt;
    if (size.isEmpty())
        size = QSize(frame->width, frame->height);
    // Format_ARGB32 matches AV_PIX_FMT_RGB32 in memory, so the scaler writes straight into the
    // image. A null image (too large to allocate) gives nothing.
    QImage image(size, QImage::Format_ARGB32);
    if (image.isNull())
        return std::nullopt;
    SwsContext *scaler =
        av().sws_getContext(frame->width, frame->height, AVPixelFormat(frame->format), size.width(),
                            size.height(), AV_PIX_FMT_RGB32, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!scaler)
        return std::nullopt;
    // One plane, with the image's own bytes per line as stride, since a line may be padded beyond
    // width × 4.
    uint8_t *const target[4] = {image.bits(), nullptr, nullptr, nullptr};
    const int targetStride[4] = {int(image.bytesPerLine()), 0, 0, 0};
    const int rows =
        av().sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, target, targetStride);
    av().sws_freeContext(scaler);
    // The count is of target rows written, so a shorter count means a partial picture, which is
    // dropped.
    if (rows != size.height())
        return std::nullopt;
    return image;
}

} // namespace

// A track decoded frame after frame, from where reading stands.
struct MediaAsset::Playing {
    // The track this decoder belongs to; nextFrame replaces Playing when another track is asked
    // for.
    int streamIndex = -1;
    CodecContext decoder;
    Packet packet{av().av_packet_alloc()};
    Frame frame{av().av_frame_alloc()};
    // Set after the end of the file, once a null packet was sent. From then on nextFrame only
    // empties the decoder.
    bool isDrained = false;
};

// The first sound track, decoded as nextFrame reads past its packets and converted to the format given.
struct MediaAsset::Hearing {
    int streamIndex = -1;
    CodecContext decoder;
    Frame frame{av().av_frame_alloc()};
    // Chosen by decodeSound: the track's rate, at most two channels, always written as signed
    // 16-bit interleaved.
    SoundFormat format;
    // Made for the first frame decoded; frames of another rate, layout or sample format are left out.
    SwrContext *converter = nullptr;
    int fromRate = 0;
    int fromFormat = -1;
    int fromChannels = 0;
    // What takeSound hands over and empties. Its seconds come from the first frame converted into
    // an empty buffer.
    MovieSound decoded;

    ~Hearing() {
        if (converter)
            media::soundLibraries()->swr_free(&converter);
    }

    // Sends one packet and converts every frame it yields; a packet the decoder refuses is
    // dropped.
    void hear(const AVPacket *packet, const AVRational timeBase) {
        if (av().avcodec_send_packet(decoder.get(), packet) < 0)
            return;
        while (av().avcodec_receive_frame(decoder.get(), frame.get()) == 0) {
            convert(frame.get(), timeBase);
            av().av_frame_unref(frame.get());
        }
    }

    void convert(AVFrame *heard, const AVRational timeBase) {
        const media::Sound &sound = *media::soundLibraries();
        // Made here because the input layout and sample format are known only from a decoded
        // frame. If setup fails the converter is freed to null, and the next frame tries again.
        if (!converter) {
            AVChannelLayout to{};
            av().av_channel_layout_default(&to, format.channels);
            if (sound.swr_alloc_set_opts2(&converter, &to, AV_SAMPLE_FMT_S16, format.sampleRate,
                                          &heard->ch_layout, AVSampleFormat(heard->format),
                                          heard->sample_rate, 0, nullptr) < 0 ||
                sound.swr_init(converter) < 0) {
                sound.swr_free(&converter);
                return;
            }
            fromRate = heard->sample_rate;
            fromFormat = heard->format;
            fromChannels = heard->ch_layout.nb_channels;
        }
        // Compared with the first frame's input: a mid-track change drops those frames rather than
        // rebuild the converter.
        if (heard->sample_rate != fromRate || heard->format != fromFormat ||
            heard->ch_layout.nb_channels != fromChannels || heard->nb_samples <= 0)
            return;
        // An upper bound of output samples, including what the converter still buffers. The array
        // grows by that much and is cut back to what was written. Example: 2 channels and room for
        // 1024 samples grow it by 4096 bytes.
        const int room = sound.swr_get_out_samples(converter, heard->nb_samples);
        if (room <= 0)
            return;
        if (decoded.samples.isEmpty() && heard->best_effort_timestamp != AV_NOPTS_VALUE)
            decoded.seconds = double(heard->best_effort_timestamp) * timeBase.num / timeBase.den;
        const qsizetype had = decoded.samples.size();
        const int frameBytes = format.channels * 2;
        decoded.samples.resize(had + qsizetype(room) * frameBytes);
        uint8_t *target[1] = {reinterpret_cast<uint8_t *>(decoded.samples.data() + had)};
        const int converted = sound.swr_convert(
            converter, target, room, const_cast<const uint8_t **>(heard->extended_data), heard->nb_samples);
        // A negative result from swr_convert counts as nothing written.
        decoded.samples.resize(had + qsizetype(std::max(converted, 0)) * frameBytes);
    }
};

MediaAsset::MediaAsset(std::unique_ptr<Reading> reading)
    : m_reading(std::move(reading)) {}

MediaAsset::~MediaAsset() {
    // The decoders go before the format context whose streams they decode.
    m_playing.reset();
    m_hearing.reset();
}

// The bounded open: the given time limit, a 64 MiB budget, and any container the library
// recognises.
std::shared_ptr<MediaAsset> MediaAsset::open(const QByteArray &path, std::chrono::milliseconds timeLimit) {
    return open(path, timeLimit, kReadingBudget, nullptr);
}

// A year of time and the largest budget stand for no limit at all.
std::shared_ptr<MediaAsset> MediaAsset::openStream(const QByteArray &path, const char *containerFormat) {
    // Played from start to end: the process that plays it keeps to the time and memory instead.
    return open(path, std::chrono::hours(24 * 365), std::numeric_limits<qint64>::max(), containerFormat);
}

std::shared_ptr<MediaAsset> MediaAsset::open(const QByteArray &path, std::chrono::milliseconds timeLimit,
                                             qint64 readingBudget, const char *containerFormat) {
    QString problem;
    // libav fills problem when the libraries cannot be loaded; the error then carries ENOSYS.
    if (!media::libav(&problem))
        throw Error(ErrorDomain::media, ENOSYS,
                    {{ErrorKey::localizedDescription, QStringLiteral("The movie “%1” could not be read: %2.")
                                                          .arg(QFile::decodeName(path), problem)}});
    silenceLibraryLog();
    // From here on the unique_ptr holds the Reading, so each throw below closes whatever was
    // opened so far.
    auto reading = std::make_unique<Reading>();
    // The deadline is set once, here. The header, the stream info and every later frame share it,
    // so an asset kept past its limit reads nothing more.
    reading->deadline = Clock::now() + timeLimit;
    reading->budget = readingBudget;
    reading->fd = openRegularFileForReading(path);
    // An errno of 0 is turned into EINVAL, so the thrown error never carries code 0.
    if (reading->fd < 0)
        throw mediaError(AVERROR(errno != 0 ? errno : EINVAL), path);

    auto *buffer = static_cast<unsigned char *>(av().av_malloc(kReadBufferSize));
    // Write flag 0, a read and a seek callback, and no write callback, with the Reading as the
    // opaque pointer. Once made, the context owns the buffer.
    reading->io = buffer ? av().avio_alloc_context(buffer, kReadBufferSize, 0, reading.get(), readPacket,
                                                   nullptr, seekTo)
                         : nullptr;
    if (!reading->io) {
        av().av_free(buffer);
        throw mediaError(AVERROR(ENOMEM), path);
    }
    AVFormatContext *format = av().avformat_alloc_context();
    // The Reading frees io and its buffer as the exception leaves.
    if (!format)
        throw mediaError(AVERROR(ENOMEM), path);
    format->pb = reading->io;
    // The custom I/O flag makes closing the input leave the I/O context for Reading's destructor.
    format->flags |= AVFMT_FLAG_CUSTOM_IO;
    format->interrupt_callback = {interruptWhenOverTime, reading.get()};
    // A movie never opens another file or URL: a playlist or a list of files dressed as a movie would
    // otherwise make the library read other files of the user or reach the network. No protocol is
    // allowed; the file itself comes through our own reader.
    AVDictionary *options = nullptr;
    av().av_dict_set(&options, "protocol_whitelist", "none", 0);
    // On failure the library frees the context itself.
    // A container named is the only one tried: a text that its name dresses as a movie is then no movie,
    // whatever it holds.
    const AVInputFormat *forced = containerFormat ? av().av_find_input_format(containerFormat) : nullptr;
    // An unknown container name fails with AVERROR_DEMUXER_NOT_FOUND rather than falling back on
    // probing.
    if (containerFormat && !forced) {
        av().av_dict_free(&options);
        av().avformat_free_context(format);
        throw mediaError(AVERROR_DEMUXER_NOT_FOUND, path);
    }
    // With a null URL the data comes only through pb. format is handed to Reading only after
    // success, since on failure it is no longer ours.
    const int result = av().avformat_open_input(&format, nullptr, forced, &options);
    av().av_dict_free(&options);
    if (result < 0)
        throw mediaError(result, path);
    reading->format = format;
    // new rather than make_shared, as the constructor is private.
    return std::shared_ptr<MediaAsset>(new MediaAsset(std::move(reading)));
}

std::optional<MediaTrack> MediaAsset::firstVideoTrack() {
    AVFormatContext *format = m_reading->format;
    // Attached pictures such as cover art are video streams too, and are skipped.
    const auto firstVideoStream = [format]() -> const AVStream * {
        for (unsigned index = 0; index < format->nb_streams; ++index) {
            const AVStream *stream = format->streams[index];
            if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
                !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC))
                return stream;
        }
        return nullptr;
    };
    const AVStream *stream = firstVideoStream();
    // Some containers (transport and program streams) say nothing of their pictures' size until a few
    // packets were read; the header of the others says it all.
    if ((!stream || stream->codecpar->width <= 0) && !m_reading->hasStreamInfo) {
        // Set before the probe, so a slow or failing probe is not repeated by a later call.
        m_reading->hasStreamInfo = true;
        // Its decoders are held to the same pixel count and one thread each, as ours are.
        std::vector<AVDictionary *> decoderOptions(format->nb_streams, nullptr);
        for (AVDictionary *&options : decoderOptions) {
            av().av_dict_set(&options, "threads", "1", 0);
            av().av_dict_set_int(&options, "max_pixels", kMaximumFramePixels, 0);
        }
        const int result = av().avformat_find_stream_info(format, decoderOptions.data());
        for (AVDictionary *&options : decoderOptions)
            av().av_dict_free(&options);
        // Only a failure at the deadline throws. Any other failure goes on with what the header
        // gave, possibly no track.
        if (result < 0 && m_reading->isOverTime())
            throw Error(
                ErrorDomain::media, result,
                {{ErrorKey::localizedDescription, QStringLiteral("Reading the movie took too long.")}});
        stream = firstVideoStream();
    }
    if (!stream)
        return std::nullopt;
    MediaTrack track;
    track.streamIndex = stream->index;
    track.mediaType = MediaType::video;
    // A size no decoder would accept (a header claiming 100,000 × 100,000 pixels) is a damaged header.
    const int width = stream->codecpar->width, height = stream->codecpar->height;
    // Otherwise naturalSize stays 0 × 0, which dimensions answers with nothing.
    if (width > 0 && height > 0 &&
        av().av_image_check_size(unsigned(width), unsigned(height), 0, nullptr) == 0)
        track.naturalSize = QSizeF(width, height);
    track.preferredTransform = displayTransform(stream);
    // Weak, so a track does not keep its movie open.
    track.asset = weak_from_this();
    return track;
}

std::optional<QImage> MediaAsset::frameImage(const MediaTrack &track, Duration time,
                                             bool appliesPreferredTrackTransform) {
    AVFormatContext *format = m_reading->format;
    if (track.streamIndex < 0 || unsigned(track.streamIndex) >= format->nb_streams)
        return std::nullopt;
    AVStream *stream = format->streams[track.streamIndex];
    // This decoder is freed on return and leaves nextFrame's decoder alone, but the seek below
    // moves the reading position both share.
    CodecContext decoder = openDecoder(stream);
    if (!decoder)
        return std::nullopt;
    // Times that are NaN, infinite or negative become 0.
    const double seconds = std::isfinite(time.seconds()) ? std::max(0.0, time.seconds()) : 0.0;
    // Example: 2.5 s with time base 1/90000 and start_time 3600 gives 2,500,000 microseconds,
    // rescaled to 225000, plus 3600 makes 228600.
    const int64_t target =
        av().av_rescale_q(int64_t(std::llround(seconds * AV_TIME_BASE)), AV_TIME_BASE_Q, stream->time_base) +
        (stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0);
    // From the key frame at or before the time; where the file cannot seek, from where reading stands.
    av().av_seek_frame(format, stream->index, target, AVSEEK_FLAG_BACKWARD);
    av().avcodec_flush_buffers(decoder.get());

    Packet packet(av().av_packet_alloc());
    Frame frame(av().av_frame_alloc());
    Frame shown(av().av_frame_alloc());
    if (!packet || !frame || !shown)
        return std::nullopt;
    bool hasShown = false;
    bool isDone = false;
    // Takes every frame the decoder has ready: the last one that starts at or before the time is shown
    // then; the first one after it ends the search.
    const auto takeFrames = [&] {
        while (!isDone && av().avcodec_receive_frame(decoder.get(), frame.get()) == 0) {
            const int64_t start = frame->best_effort_timestamp;
            // A later frame ends the search only once an earlier frame was kept; a first frame
            // past the target is kept and shown. Example, target 100: frames 90, 95, 105 keep 95
            // and stop at 105. A frame at exactly 100 is kept and ends the search at once.
            if (start != AV_NOPTS_VALUE && start > target && hasShown) {
                isDone = true;
            } else {
                av().av_frame_unref(shown.get());
                av().av_frame_move_ref(shown.get(), frame.get());
                hasShown = true;
                // A frame without a timestamp is kept and ends the search, as its place is
                // unknown.
                isDone = start == AV_NOPTS_VALUE || start >= target;
            }
            av().av_frame_unref(frame.get());
        }
    };
    // At the deadline the search stops with the best frame kept so far, if any.
    while (!isDone && !m_reading->isOverTime()) {
        const int result = av().av_read_frame(format, packet.get());
        // Any read failure, not only the end, drains the decoder.
        if (result < 0) {
            // The end of the file (or of the budget): what the decoder still holds.
            if (av().avcodec_send_packet(decoder.get(), nullptr) == 0)
                takeFrames();
            break;
        }
        if (packet->stream_index == stream->index &&
            av().avcodec_send_packet(decoder.get(), packet.get()) >= 0)
            takeFrames();
        av().av_packet_unref(packet.get());
    }
    if (!hasShown)
        return std::nullopt;
    // Converted at its own size. The transform is applied only when it is neither the identity nor
    // singular.
    std::optional<QImage> image = imageOfFrame(shown.get());
    if (image && appliesPreferredTrackTransform && !track.preferredTransform.isIdentity() &&
        track.preferredTransform.isInvertible())
        image = image->transformed(track.preferredTransform);
    return image;
}

std::optional<MovieFrame> MediaAsset::nextFrame(const MediaTrack &track, QSize fitting) {
    AVFormatContext *format = m_reading->format;
    if (track.streamIndex < 0 || unsigned(track.streamIndex) >= format->nb_streams || fitting.isEmpty())
        return std::nullopt;
    AVStream *stream = format->streams[track.streamIndex];
    // Created on the first call or for another track. Its decoder starts wherever the shared
    // reading position stands, not at the track's start.
    if (!m_playing || m_playing->streamIndex != track.streamIndex) {
        m_playing = std::make_unique<Playing>();
        m_playing->streamIndex = track.streamIndex;
        m_playing->decoder = openDecoder(stream);
    }
    Playing &playing = *m_playing;
    // A decoder that failed to open, or an allocation that failed, gives nothing until rewind or
    // another track replaces Playing.
    if (!playing.decoder || !playing.packet || !playing.frame)
        return std::nullopt;
    for (;;) {
        // A frame is asked for first. Packets are read only while the decoder answers EAGAIN; any
        // other answer, or EAGAIN after draining, ends the track.
        const int received = av().avcodec_receive_frame(playing.decoder.get(), playing.frame.get());
        if (received == 0) {
            const AVFrame *frame = playing.frame.get();
            // Example: a 1920 × 1080 frame fitted into 640 × 640 becomes 640 × 360.
            const QSize size = QSize(frame->width, frame->height).scaled(fitting, Qt::KeepAspectRatio);
            std::optional<QImage> picture = size.isEmpty() ? std::nullopt : imageOfFrame(frame, size);
            const int64_t start = frame->best_effort_timestamp;
            const double seconds =
                start == AV_NOPTS_VALUE ? 0.0 : double(start) * stream->time_base.num / stream->time_base.den;
            av().av_frame_unref(playing.frame.get());
            // Nothing for this call, but the frame is already released, so the next call goes on
            // with the following one.
            if (!picture)
                return std::nullopt;
            return MovieFrame{std::move(*picture), seconds};
        }
        if (received != AVERROR(EAGAIN) || playing.isDrained)
            return std::nullopt;
        const int read = av().av_read_frame(format, playing.packet.get());
        // Any read failure counts as the end, including the time limit or budget of a bounded
        // asset.
        if (read < 0) {
            // The end of the file: what the decoder still holds, then nothing.
            playing.isDrained = true;
            av().avcodec_send_packet(playing.decoder.get(), nullptr);
            continue;
        }
        // Sound packets are decoded only as nextFrame reads past them; packets of other streams
        // are dropped.
        if (playing.packet->stream_index == track.streamIndex)
            av().avcodec_send_packet(playing.decoder.get(), playing.packet.get());
        else if (m_hearing && playing.packet->stream_index == m_hearing->streamIndex)
            m_hearing->hear(playing.packet.get(), format->streams[m_hearing->streamIndex]->time_base);
        av().av_packet_unref(playing.packet.get());
    }
}

void MediaAsset::rewind(const MediaTrack &track) {
    AVFormatContext *format = m_reading->format;
    if (track.streamIndex < 0 || unsigned(track.streamIndex) >= format->nb_streams)
        return;
    const AVStream *stream = format->streams[track.streamIndex];
    // Seeks to the track's start time, or 0 when unknown, at the key frame at or before it; the
    // result is not checked.
    av().av_seek_frame(format, track.streamIndex,
                       stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0, AVSEEK_FLAG_BACKWARD);
    // Dropping Playing makes the next nextFrame open a new decoder with isDrained cleared.
    m_playing.reset();
    if (m_hearing) {
        av().avcodec_flush_buffers(m_hearing->decoder.get());
        // Sound decoded but not yet taken is dropped; the converter stays.
        m_hearing->decoded = {};
    }
}

std::optional<SoundFormat> MediaAsset::decodeSound() {
    if (!media::soundLibraries())
        return std::nullopt;
    AVFormatContext *format = m_reading->format;
    // Only the first audio stream is considered. If its rate or channels are refused, later sound
    // streams are not tried.
    for (unsigned index = 0; index < format->nb_streams; ++index) {
        const AVStream *stream = format->streams[index];
        const AVCodecParameters *parameters = stream->codecpar;
        if (parameters->codec_type != AVMEDIA_TYPE_AUDIO)
            continue;
        // Only the first sound track is heard, and only at a rate a sound server takes.
        if (parameters->sample_rate < 8000 || parameters->sample_rate > 192000 ||
            parameters->ch_layout.nb_channels <= 0)
            return std::nullopt;
        const AVCodec *codec = av().avcodec_find_decoder(parameters->codec_id);
        auto hearing = std::make_unique<Hearing>();
        // A missing codec leaves the decoder null, which returns nothing below.
        hearing->decoder = CodecContext(codec ? av().avcodec_alloc_context3(codec) : nullptr);
        if (!hearing->decoder || !hearing->frame ||
            av().avcodec_parameters_to_context(hearing->decoder.get(), parameters) < 0)
            return std::nullopt;
        hearing->decoder->thread_count = 1;
        hearing->decoder->pkt_timebase = stream->time_base;
        if (av().avcodec_open2(hearing->decoder.get(), codec, nullptr) < 0)
            return std::nullopt;
        hearing->streamIndex = int(index);
        // Example: a 5.1 track at 48000 Hz gives 48000 Hz and 2 channels, converted to the default
        // layout for two.
        hearing->format = {parameters->sample_rate, std::min(parameters->ch_layout.nb_channels, 2)};
        // A second call replaces the earlier Hearing and all it held.
        m_hearing = std::move(hearing);
        return m_hearing->format;
    }
    return std::nullopt;
}

MovieSound MediaAsset::takeSound() {
    // Hands over what was decoded since the last call and leaves the buffer empty. It is empty
    // when decodeSound never succeeded.
    return m_hearing ? std::exchange(m_hearing->decoded, {}) : MovieSound{};
}

std::optional<QSize> MediaTrack::dimensions() const {
    if (naturalSize.width() == 0 && naturalSize.height() == 0)
        return std::nullopt;
    // The transform's linear part applied to the size as a vector, as the platform's size transform does.
    const QTransform &t = preferredTransform;
    // Example: 1920 × 1080 under m11 0, m12 1, m21 -1, m22 0 gives width -1080 and height 1920,
    // shown as 1080 × 1920.
    const double width = naturalSize.width() * t.m11() + naturalSize.height() * t.m21();
    const double height = naturalSize.width() * t.m12() + naturalSize.height() * t.m22();
    // Only when both round to zero is a frame decoded for its size, at time 0 with the transform
    // applied.
    if (std::lround(width) != 0 || std::lround(height) != 0)
        return QSize(int(std::lround(std::abs(width))), int(std::lround(std::abs(height))));
    const auto movie = asset.lock();
    if (!movie)
        return std::nullopt;
    const auto frame = movie->frameImage(*this, Duration(0), /*appliesPreferredTrackTransform=*/true);
    if (!frame)
        return std::nullopt;
    return frame->size();
}

std::optional<QSize> movieDimensions(const QByteArray &path) {
    try {
        // Opens with the default time limit. An Error from opening or from the stream probe gives
        // nothing.
        const auto asset = MediaAsset::open(path);
        const auto track = asset->firstVideoTrack();
        if (!track)
            return std::nullopt;
        return track->dimensions();
    } catch (const Error &) {
        return std::nullopt;
    }
}

} // namespace kestrova
