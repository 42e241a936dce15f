/*
 * Loads each group of media libraries on first demand and hands out its function table. Each
 * accessor opens a LibraryFamily from sonames, expands its X-macro list so every field is resolved
 * under its own name, and keeps the family's problem text. A function-local static makes this run
 * once per process, thread-safely, and later calls reuse that result, failure included.
 */
#include "MediaLibraries.h"

#include "platform/SharedLibraries.h"

namespace kestrova::media {
namespace {

using platform::LibraryFamily;

template <typename Table> struct Loaded {
    Table table;
    QString problem;
};

template <typename Table> const Table *answer(const Loaded<Table> &loaded, QString *problem) {
    if (problem)
        *problem = loaded.problem;
    // Empty problem text is the only sign of success; with any text, the table is withheld and
    // nullptr returned.
    return loaded.problem.isEmpty() ? &loaded.table : nullptr;
}

} // namespace

// #name turns the field name into the symbol string that is looked up, so field and symbol always
// match.
#define KESTROVA_RESOLVE(name) libraries.resolve(result.table.name, #name);

const Libav *libav(QString *problem) {
    static const Loaded<Libav> loaded = [] {
        LibraryFamily libraries({
            KESTROVA_LIBAVUTIL_SONAME,
            KESTROVA_LIBAVCODEC_SONAME,
            KESTROVA_LIBAVFORMAT_SONAME,
            KESTROVA_LIBSWSCALE_SONAME,
        });
        Loaded<Libav> result;
        KESTROVA_LIBAV_FUNCTIONS(KESTROVA_RESOLVE)
        result.problem = QString::fromLocal8Bit(libraries.problem().c_str());
        return result;
    }();
    return answer(loaded, problem);
}

const Libheif *libheif(QString *problem) {
    static const Loaded<Libheif> loaded = [] {
        LibraryFamily libraries({KESTROVA_LIBHEIF_SONAME});
        Loaded<Libheif> result;
        KESTROVA_LIBHEIF_FUNCTIONS(KESTROVA_RESOLVE)
        result.problem = QString::fromLocal8Bit(libraries.problem().c_str());
        return result;
    }();
    return answer(loaded, problem);
}

const Sound *soundLibraries(QString *problem) {
    static const Loaded<Sound> loaded = [] {
        LibraryFamily libraries({KESTROVA_LIBSWRESAMPLE_SONAME, KESTROVA_LIBPULSE_SIMPLE_SONAME});
        Loaded<Sound> result;
        KESTROVA_SOUND_FUNCTIONS(KESTROVA_RESOLVE)
        result.problem = QString::fromLocal8Bit(libraries.problem().c_str());
        return result;
    }();
    return answer(loaded, problem);
}

#undef KESTROVA_RESOLVE

} // namespace kestrova::media
