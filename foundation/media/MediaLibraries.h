/*
 * Declares three tables of function pointers, one per group of media libraries, and the accessors
 * that fill them. Each group's functions are named once, in an X-macro list. That list is expanded
 * here into pointer fields typed from the libraries' own declarations, and in MediaLibraries.cpp
 * into one lookup per name, so fields and lookups cannot drift apart. Callers take a table from
 * libav(), libheif() or soundLibraries(), check it for nullptr, and then call through its fields.
 */
#pragma once

// The movie and HEIC libraries bring their codecs with them: about a hundred shared libraries and some
// 18 MB of resident memory, loaded and relocated before the first line of main. Most runs never read a
// movie or a HEIC file, so they are loaded on first use instead, and their functions called through these
// tables. Their own headers still give every function its exact type.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/imgutils.h>
#include <libheif/heif.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
#include <pulse/simple.h>
}

#include <QString>

// X is applied to each name in turn, and the name serves as both the field's name and the symbol
// text looked up at load time. An entry must therefore be a function declared at global scope by
// one of the headers above, or decltype(&::name) fails to compile. Adding an entry is all it takes
// to get a field and its lookup, but a name the installed libraries lack leaves the whole Libav
// table unavailable, not just that one field.
#define KESTROVA_LIBAV_FUNCTIONS(X)                                                                          \
    X(av_channel_layout_default)                                                                             \
    X(av_dict_free)                                                                                          \
    X(av_dict_set)                                                                                           \
    X(av_dict_set_int)                                                                                       \
    X(av_find_input_format)                                                                                  \
    X(av_frame_alloc)                                                                                        \
    X(av_frame_free)                                                                                         \
    X(av_frame_move_ref)                                                                                     \
    X(av_frame_unref)                                                                                        \
    X(av_free)                                                                                               \
    X(av_freep)                                                                                              \
    X(av_image_check_size)                                                                                   \
    X(av_log_set_level)                                                                                      \
    X(av_malloc)                                                                                             \
    X(av_packet_alloc)                                                                                       \
    X(av_packet_free)                                                                                        \
    X(av_packet_unref)                                                                                       \
    X(av_read_frame)                                                                                         \
    X(av_rescale_q)                                                                                          \
    X(av_seek_frame)                                                                                         \
    X(av_stream_get_side_data)                                                                               \
    X(av_strerror)                                                                                           \
    X(avcodec_alloc_context3)                                                                                \
    X(avcodec_find_decoder)                                                                                  \
    X(avcodec_flush_buffers)                                                                                 \
    X(avcodec_free_context)                                                                                  \
    X(avcodec_open2)                                                                                         \
    X(avcodec_parameters_to_context)                                                                         \
    X(avcodec_receive_frame)                                                                                 \
    X(avcodec_send_packet)                                                                                   \
    X(avformat_alloc_context)                                                                                \
    X(avformat_close_input)                                                                                  \
    X(avformat_find_stream_info)                                                                             \
    X(avformat_free_context)                                                                                 \
    X(avformat_open_input)                                                                                   \
    X(avio_alloc_context)                                                                                    \
    X(avio_context_free)                                                                                     \
    X(sws_freeContext)                                                                                       \
    X(sws_getContext)                                                                                        \
    X(sws_scale)

// Both the decoding path (file-type check, reading from memory, primary image handle, decode) and
// the encoding path (encoder, quality, encode, write) are listed, so a single successful load
// serves reading and writing HEIC alike.
#define KESTROVA_LIBHEIF_FUNCTIONS(X)                                                                        \
    X(heif_check_filetype)                                                                                   \
    X(heif_context_alloc)                                                                                    \
    X(heif_context_encode_image)                                                                             \
    X(heif_context_free)                                                                                     \
    X(heif_context_get_encoder_for_format)                                                                   \
    X(heif_context_get_primary_image_handle)                                                                 \
    X(heif_context_read_from_memory_without_copy)                                                            \
    X(heif_context_write)                                                                                    \
    X(heif_decode_image)                                                                                     \
    X(heif_encoder_release)                                                                                  \
    X(heif_encoder_set_lossy_quality)                                                                        \
    X(heif_image_add_plane)                                                                                  \
    X(heif_image_create)                                                                                     \
    X(heif_image_get_plane)                                                                                  \
    X(heif_image_get_plane_readonly)                                                                         \
    X(heif_image_handle_get_height)                                                                          \
    X(heif_image_handle_get_width)                                                                           \
    X(heif_image_handle_release)                                                                             \
    X(heif_image_release)

// A movie's sound, converted by libswresample and played through the desktop's sound server. Only a
// process that plays a movie loads them.
#define KESTROVA_SOUND_FUNCTIONS(X)                                                                          \
    X(pa_simple_flush)                                                                                       \
    X(pa_simple_free)                                                                                        \
    X(pa_simple_new)                                                                                         \
    X(pa_simple_write)                                                                                       \
    X(swr_alloc_set_opts2)                                                                                   \
    X(swr_convert)                                                                                           \
    X(swr_free)                                                                                              \
    X(swr_get_out_samples)                                                                                   \
    X(swr_init)

namespace kestrova::media {

// Expands one list entry to a field whose type is a pointer to the named function, taken from its
// declaration. A call through the table is therefore type-checked exactly like a direct call. Each
// field stays nullptr until the loader resolves it, and the macro is undefined after the three
// structs so it does not leak to includers.
#define KESTROVA_MEDIA_FUNCTION(name) decltype(&::name) name = nullptr;

// libavformat, libavcodec, libavutil and libswscale.
struct Libav {
    // The fields appear in list order and are filled once by libav(); afterwards they are only
    // read, through the const pointer that libav() returns.
    KESTROVA_LIBAV_FUNCTIONS(KESTROVA_MEDIA_FUNCTION)
};

// Filled by libheif() from its own family, independent of Libav, so a movie library that fails to
// load does not stop HEIC work, nor the reverse.
struct Libheif {
    // Expanded from the same X-macro list that libheif() resolves, so each field here has a
    // matching lookup there.
    KESTROVA_LIBHEIF_FUNCTIONS(KESTROVA_MEDIA_FUNCTION)
};

// Resolved from libswresample and the sound server's simple API together, so the table is handed
// out only when both load. SoundOutput in the movie player calls through it, and only once a movie
// with sound is played.
struct Sound {
    // Expanded from the same list that soundLibraries() resolves, so each field here is looked up
    // by its own name.
    KESTROVA_SOUND_FUNCTIONS(KESTROVA_MEDIA_FUNCTION)
};

#undef KESTROVA_MEDIA_FUNCTION

// Loaded on the first call from any thread and kept for the life of the process; nullptr where a library
// or one of its functions is missing, with the reason in `problem`.
const Libav *libav(QString *problem = nullptr);
// Works like libav(): repeated calls give back the same pointer, or the same nullptr and reason,
// without trying to load again.
const Libheif *libheif(QString *problem = nullptr);
// Passing no problem pointer simply skips the reason. When a pointer is given, it is overwritten
// on every call, with empty text on success.
const Sound *soundLibraries(QString *problem = nullptr);

} // namespace kestrova::media
