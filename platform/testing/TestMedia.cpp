/*
 * Encodes small media files for tests and forges one PNG header. writeTestMovie lets the library
 * pick the container from the path's extension and sets up a YUV 4:2:0 video encoder, plus a
 * stereo MP2 encoder when a tone is asked for. It writes the header, then for each frame fills the
 * pixels from the movie's colour function, encodes them and tops the sound up to that frame's end
 * time. Finally it drains both encoders and writes the trailer. Output owns every library object,
 * so each early false return releases what was made so far. writeTestPdf paints two pages with Qt,
 * and pngClaiming rewrites a tiny PNG's IHDR size and checksum.
 */
#include "TestMedia.h"

#include <zlib.h>

#include <QImage>

#include <QBuffer>

#include <QFile>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
}

#include <cmath>
#include <memory>
#include <numbers>

namespace kestrova::testing {
namespace {

// Owns the muxer, encoders, frames and packet for one write; the destructor frees whatever was
// allocated, and the free calls accept null, so the object can be dropped at any point of setup.
struct Output {
    AVFormatContext *format = nullptr;
    AVCodecContext *encoder = nullptr;
    AVFrame *frame = nullptr;
    AVPacket *packet = nullptr;
    AVCodecContext *soundEncoder = nullptr;
    AVFrame *soundFrame = nullptr;
    ~Output() {
        av_packet_free(&packet);
        av_frame_free(&frame);
        avcodec_free_context(&encoder);
        av_frame_free(&soundFrame);
        avcodec_free_context(&soundEncoder);
        // The file handle is opened only once setup has succeeded, so it is closed only when
        // present, before the context that holds it is freed.
        if (format && format->pb)
            avio_closep(&format->pb);
        avformat_free_context(format);
    }
};

// Feeds one frame to `encoder` and writes every packet it can give back; a null frame asks the
// encoder to drain, which ends with AVERROR_EOF and so returns true. EAGAIN means the encoder
// needs more input. The one packet of Output is reused for each packet received.
bool writePackets(Output &output, AVCodecContext *encoder, AVStream *stream, const AVFrame *frame) {
    if (avcodec_send_frame(encoder, frame) < 0)
        return false;
    for (;;) {
        const int result = avcodec_receive_packet(encoder, output.packet);
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
            return true;
        if (result < 0)
            return false;
        // Packets carry timestamps in the encoder's time base, and the muxer may have changed the
        // stream's time base when writing the header, so they are converted before the write.
        av_packet_rescale_ts(output.packet, encoder->time_base, stream->time_base);
        output.packet->stream_index = stream->index;
        if (av_interleaved_write_frame(output.format, output.packet) < 0)
            return false;
    }
}

// Converts each RGB pixel with the fixed-point BT.601 limited-range formula: red (255, 0, 0) gives
// Y (16830 + 128) / 256 + 16 = 82, U -9562 / 256 + 128 = 91 (division truncates toward zero) and V
// 28688 / 256 + 128 = 240. Chroma is taken from the top-left pixel of each 2×2 block, as 4:2:0 has
// one U and one V sample per block.
void fill(AVFrame *frame, const TestMovie &movie, int number) {
    for (int y = 0; y < frame->height; ++y) {
        for (int x = 0; x < frame->width; ++x) {
            const QColor color = movie.colorAt(number, x, y);
            const int r = color.red(), g = color.green(), b = color.blue();
            frame->data[0][y * frame->linesize[0] + x] =
                uint8_t((66 * r + 129 * g + 25 * b + 128) / 256 + 16);
            if (x % 2 == 0 && y % 2 == 0) {
                frame->data[1][(y / 2) * frame->linesize[1] + x / 2] =
                    uint8_t((-38 * r - 74 * g + 112 * b + 128) / 256 + 128);
                frame->data[2][(y / 2) * frame->linesize[2] + x / 2] =
                    uint8_t((112 * r - 94 * g - 18 * b + 128) / 256 + 128);
            }
        }
    }
}

// Adds a second stream with a 48 kHz stereo 16-bit MP2 encoder and a reusable sound frame sized to
// the encoder's frame_size; null on any failure, with whatever was allocated left in Output for
// its destructor.
AVStream *addTone(Output &output) {
    const AVCodec *codec = avcodec_find_encoder(AV_CODEC_ID_MP2);
    AVStream *stream = codec ? avformat_new_stream(output.format, nullptr) : nullptr;
    output.soundEncoder = codec ? avcodec_alloc_context3(codec) : nullptr;
    if (!stream || !output.soundEncoder)
        return nullptr;
    AVCodecContext *encoder = output.soundEncoder;
    encoder->sample_fmt = AV_SAMPLE_FMT_S16;
    encoder->sample_rate = 48000;
    encoder->bit_rate = 192'000;
    encoder->time_base = {1, encoder->sample_rate};
    // av_channel_layout_default with 2 gives the stereo layout, which writeTone relies on when it
    // writes interleaved left and right samples.
    av_channel_layout_default(&encoder->ch_layout, 2);
    if (avcodec_open2(encoder, codec, nullptr) < 0 ||
        avcodec_parameters_from_context(stream->codecpar, encoder) < 0)
        return nullptr;
    stream->time_base = encoder->time_base;
    output.soundFrame = av_frame_alloc();
    if (!output.soundFrame)
        return nullptr;
    output.soundFrame->format = encoder->sample_fmt;
    output.soundFrame->sample_rate = encoder->sample_rate;
    output.soundFrame->nb_samples = encoder->frame_size;
    if (av_channel_layout_copy(&output.soundFrame->ch_layout, &encoder->ch_layout) < 0 ||
        av_frame_get_buffer(output.soundFrame, 0) < 0)
        return nullptr;
    return stream;
}

// Writes the tone's frames that start before `seconds`, counting from `written` samples.
bool writeTone(Output &output, AVStream *stream, double hertz, double seconds, int64_t &written) {
    AVFrame *frame = output.soundFrame;
    const int rate = output.soundEncoder->sample_rate;
    // Whole encoder frames are written while the samples written so far end before `seconds`, so
    // the sound can run up to one frame past the picture. With 1152-sample frames and seconds 0.04
    // (1920 samples), it writes 0 to 1152, then 1152 to 2304, and stops.
    while (double(written) / rate < seconds) {
        if (av_frame_make_writable(frame) < 0)
            return false;
        auto *samples = reinterpret_cast<int16_t *>(frame->data[0]);
        for (int index = 0; index < frame->nb_samples; ++index) {
            const double at = double(written + index) / rate;
            // An amplitude of 12000 stays well inside the int16 range, and the same value goes to
            // both channels of the interleaved pair.
            const auto value = int16_t(std::lround(12000 * std::sin(2 * std::numbers::pi * hertz * at)));
            samples[2 * index] = samples[2 * index + 1] = value;
        }
        // The pts counts samples, matching the 1/sample_rate time base set in addTone.
        frame->pts = written;
        written += frame->nb_samples;
        if (!writePackets(output, output.soundEncoder, stream, frame))
            return false;
    }
    return true;
}

} // namespace

// False on any library failure. The tone is added whenever toneHertz is above 0, whatever the
// extension.
bool writeTestMovie(const QString &path, const TestMovie &movie) {
    Output output;
    const QByteArray name = QFile::encodeName(path);
    if (avformat_alloc_output_context2(&output.format, nullptr, nullptr, name.constData()) < 0)
        return false;
    // A transport stream carries MPEG-2 video, as broadcasts and recorders write it.
    const AVCodec *codec = avcodec_find_encoder(path.endsWith(QLatin1String(".ts")) ? AV_CODEC_ID_MPEG2VIDEO
                                                                                    : AV_CODEC_ID_MPEG4);
    AVStream *stream = codec ? avformat_new_stream(output.format, nullptr) : nullptr;
    output.encoder = codec ? avcodec_alloc_context3(codec) : nullptr;
    if (!stream || !output.encoder)
        return false;
    output.encoder->width = movie.size.width();
    output.encoder->height = movie.size.height();
    output.encoder->pix_fmt = AV_PIX_FMT_YUV420P;
    output.encoder->time_base = {1, 25};
    output.encoder->framerate = {25, 1};
    output.encoder->gop_size = 5;
    output.encoder->bit_rate = 2'000'000;
    // Containers that want codec headers once, outside the stream, need the encoder told before
    // avcodec_open2, which is when it builds those headers.
    if (output.format->oformat->flags & AVFMT_GLOBALHEADER)
        output.encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(output.encoder, codec, nullptr) < 0 ||
        avcodec_parameters_from_context(stream->codecpar, output.encoder) < 0)
        return false;
    stream->time_base = output.encoder->time_base;
    // The display matrix is attached before the header is written, so the muxer can store the
    // rotation in the container.
    if (movie.rotationDegrees != 0) {
        auto *matrix = reinterpret_cast<int32_t *>(
            av_stream_new_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, 9 * sizeof(int32_t)));
        if (!matrix)
            return false;
        av_display_rotation_set(matrix, movie.rotationDegrees);
    }
    AVStream *tone = nullptr;
    if (movie.toneHertz > 0 && !(tone = addTone(output)))
        return false;
    int64_t toneWritten = 0;
    // The file is opened and the header written only after every stream is set up, since the
    // header describes all of them.
    if (avio_open(&output.format->pb, name.constData(), AVIO_FLAG_WRITE) < 0 ||
        avformat_write_header(output.format, nullptr) < 0)
        return false;
    output.frame = av_frame_alloc();
    output.packet = av_packet_alloc();
    if (!output.frame || !output.packet)
        return false;
    output.frame->format = AV_PIX_FMT_YUV420P;
    output.frame->width = movie.size.width();
    output.frame->height = movie.size.height();
    if (av_frame_get_buffer(output.frame, 0) < 0)
        return false;
    for (int number = 0; number < movie.frameCount; ++number) {
        if (av_frame_make_writable(output.frame) < 0)
            return false;
        fill(output.frame, movie, number);
        // In the 1/25 time base, frame number n is shown at n/25 s.
        output.frame->pts = number;
        if (!writePackets(output, output.encoder, stream, output.frame) ||
            (tone && !writeTone(output, tone, movie.toneHertz, (number + 1) / 25.0, toneWritten)))
            return false;
    }
    // Draining each encoder with a null frame flushes the frames it still holds; the trailer is
    // written only if both drains succeed.
    return writePackets(output, output.encoder, stream, nullptr) &&
           (!tone || writePackets(output, output.soundEncoder, tone, nullptr)) &&
           av_write_trailer(output.format) == 0;
}

// At 72 dots per inch one unit is one point, so the rectangles and text lines are in points on the
// A6 page.
bool writeTestPdf(const QString &path) {
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::A6));
    writer.setResolution(72);
    QPainter painter;
    if (!painter.begin(&writer))
        return false;
    painter.fillRect(QRect(20, 20, 200, 120), QColor(30, 120, 200));
    painter.setPen(Qt::black);
    painter.drawText(QRect(20, 160, 250, 40), QStringLiteral("Kestrova test document"));
    // newPage returns false when no new page could be started; the second page reuses the same
    // painter and pen.
    if (!writer.newPage())
        return false;
    painter.fillRect(QRect(20, 20, 200, 120), QColor(40, 170, 60));
    painter.drawText(QRect(20, 160, 250, 40), QStringLiteral("Page 2"));
    return painter.end();
}

// The image data stays a 2×2 picture's, so a reader that trusts the header size meets far fewer
// pixels than claimed.
QByteArray pngClaiming(quint32 width, quint32 height) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QImage(2, 2, QImage::Format_RGB32).save(&buffer, "PNG");
    QByteArray png = buffer.data();
    // Signature (8), chunk length (4), "IHDR" (4), then width and height, then the chunk's CRC.
    for (int index = 0; index < 4; ++index) {
        // PNG stores integers big-endian: width 65536 (0x00010000) becomes the bytes 00 01 00 00
        // at offsets 16 to 19.
        png[16 + index] = char(width >> (24 - 8 * index));
        png[20 + index] = char(height >> (24 - 8 * index));
    }
    // The CRC covers the chunk type and data, 4 + 13 = 17 bytes from offset 12, and is stored
    // right after them at 12 + 17 = 29.
    const quint32 crc = quint32(::crc32(0, reinterpret_cast<const Bytef *>(png.constData() + 12), 17));
    for (int index = 0; index < 4; ++index)
        png[29 + index] = char(crc >> (24 - 8 * index));
    return png;
}

} // namespace kestrova::testing
