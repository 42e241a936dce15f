// The symbol picker's search over the whole catalogue, one search per keystroke as a person types, set
// against the 16 ms of one frame at 60 Hz. The catalogue's tables are built before timing starts (once per
// process in the application too); each query then runs warm, as every keystroke after the first does.
#include "screens/symbols/SymbolCatalog.h"
#include "screens/symbols/SymbolSearch.h"
#include "screens/symbols/WordNetNeighbours.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

using kestrova::SymbolSearch;

namespace {

// The pass line for the slowest keystroke. It only decides whether "met" or "missed" is printed,
// because main returns 0 either way.
constexpr double kFrameMilliseconds = 16.0;
constexpr int kRounds = 20;

// Milliseconds of one search, the slowest of kRounds runs.
double worstMilliseconds(const SymbolSearch &search, const QString &query, qsizetype &resultCount) {
    // The slowest of the rounds is kept rather than the mean, so one slow run counts against the
    // frame. `resultCount` is overwritten on every round and ends with the count from the last
    // run.
    double worst = 0;
    for (int round = 0; round < kRounds; ++round) {
        const auto start = std::chrono::steady_clock::now();
        resultCount = search.searchResults(query).size();
        const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
        worst = std::max(worst, elapsed.count());
    }
    return worst;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication application(argc, argv);
    // The clock covers the first call to catalogue() and one search for "a", so building the
    // tables is folded into this single figure and every timed query afterwards runs warm.
    const auto buildStart = std::chrono::steady_clock::now();
    const SymbolSearch &search = SymbolSearch::catalogue();
    search.searchResults(QStringLiteral("a"));
    const std::chrono::duration<double, std::milli> build = std::chrono::steady_clock::now() - buildStart;
    std::printf("catalogue of %lld names; tables built and first search in %.2f ms (once per process)\n",
                static_cast<long long>(kestrova::allSymbolNames().size()), build.count());
    std::printf("related words %s\n",
                kestrova::WordNetNeighbours().isAvailable() ? "read from WordNet's files" : "unavailable");

    const QStringList typed = {QStringLiteral("arrow down circle fill"), QStringLiteral("folders"),
                               QStringLiteral("weather rain"),           QStringLiteral("es"),
                               QStringLiteral("Money currency"),         QStringLiteral("happy dogs")};
    double worstKeystroke = 0;
    double total = 0;
    int keystrokes = 0;
    for (const QString &phrase : typed) {
        double phraseWorst = 0;
        qsizetype resultCount = 0;
        // Each prefix is searched as if just typed. "folders" gives seven searches, "f", "fo" and
        // so on up to "folders", and each one is timed over kRounds runs.
        for (qsizetype length = 1; length <= phrase.size(); ++length) {
            const double milliseconds = worstMilliseconds(search, phrase.left(length), resultCount);
            phraseWorst = std::max(phraseWorst, milliseconds);
            // The total sums each keystroke's worst time, so the printed mean is a mean of worst
            // cases rather than of single runs.
            total += milliseconds;
            ++keystrokes;
        }
        worstKeystroke = std::max(worstKeystroke, phraseWorst);
        std::printf("  typing \"%s\": slowest keystroke %6.3f ms, %lld results at the end\n",
                    qPrintable(phrase), phraseWorst, static_cast<long long>(resultCount));
    }
    qsizetype resultCount = 0;
    // The empty query is timed because it returns the whole catalogue, as the printed line says.
    const double blank = worstMilliseconds(search, QString(), resultCount);
    std::printf("  blank query (the whole catalogue): %6.3f ms\n", blank);
    QString longQuery;
    // Appends "arrow0 ", "arrow1 " and so on until the text holds at least 1,000 characters.
    // left(1000) then cuts it to exactly 1,000, which may end partway through a word.
    for (int index = 0; longQuery.size() < 1000; ++index)
        longQuery += QStringLiteral("arrow%1 ").arg(index);
    const double longest = worstMilliseconds(search, longQuery.left(1000), resultCount);
    // A query of only punctuation, 1,000 characters long.
    const double punctuation = worstMilliseconds(search, QString(1000, QLatin1Char('.')), resultCount);
    std::printf("  1,000 characters of words: %6.3f ms; 1,000 full stops: %6.3f ms\n", longest, punctuation);
    // The blank, long and punctuation queries also count toward the slowest keystroke that is
    // compared with the frame.
    worstKeystroke = std::max({worstKeystroke, blank, longest, punctuation});
    std::printf("per keystroke: mean %.3f ms, slowest %.3f ms, against a %.0f ms frame: %s\n",
                total / keystrokes, worstKeystroke, kFrameMilliseconds,
                worstKeystroke <= kFrameMilliseconds ? "met" : "missed");
    return 0;
}
