#include "WordNetNeighbours.h"

#include "screens/symbols/SymbolSearch.h"

#include "foundation/app/Log.h"
#include "foundation/files/FileReading.h"

#include <QByteArrayView>
#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <vector>

namespace kestrova {
namespace {

// The parts in the order their senses are offered: nouns, verbs, adjectives, adverbs.
constexpr std::array<const char *, 4> kPartNames = {"noun", "verb", "adj", "adv"};
// The most senses read of one word in one part (no English word has a hundred in one part) and the most
// senses read for one query, so that no file makes a keystroke slow.
constexpr qsizetype kSensesPerPart = 128;
constexpr int kSynsetsPerQuery = 512;
// Debian's longest line is 13,000 bytes; a line is read no further than ten times that, a piece at a time.
constexpr qsizetype kLongestLine = 128 * 1024;
constexpr qsizetype kLinePiece = 1024;
// Short words match parts of nearly every symbol name.
constexpr qsizetype kShortestWord = 3;
// The senses a word is taken in: those met at least a quarter as often in the tagged texts as its most
// common one, at most this many. "book" is then a written work, not a ledger or a bet.
constexpr int kNearSenses = 3;
constexpr int kNearSenseShare = 4;
// A broader word that covers more kinds of things than this ("device", "structure") is no near one.
constexpr qsizetype kBroadestKinds = 60;

// One of WordNet's files, read a line at a time at byte offsets.
class LineFile {
public:
    bool open(const QString &path) {
        if (!openRegularFileForReading(QFile::encodeName(path), m_file))
            return false;
        m_size = m_file.size();
        return true;
    }
    qint64 size() const { return m_size; }

    // The line that starts at `offset`, without its newline, cut at kLongestLine.
    QByteArray lineAt(qint64 offset) {
        QByteArray line;
        while (line.size() < kLongestLine && m_file.seek(offset + line.size())) {
            const QByteArray piece = m_file.read(std::min(kLinePiece, kLongestLine - line.size()));
            const qsizetype newline = piece.indexOf('\n');
            line += newline < 0 ? piece : piece.first(newline);
            if (piece.isEmpty() || newline >= 0)
                break;
        }
        return line;
    }
    // Where the first line at or after `offset` starts; size() when none starts within kLongestLine.
    qint64 lineStartFrom(qint64 offset) {
        if (offset <= 0)
            return 0;
        // The rest of the line that holds the byte before `offset`, which is empty when a line starts there.
        const qsizetype rest = lineAt(offset - 1).size();
        return rest >= kLongestLine ? m_size : std::min(offset + rest, m_size);
    }
    bool startsLine(qint64 offset) { return offset < m_size && lineStartFrom(offset) == offset; }

private:
    QFile m_file;
    qint64 m_size = 0;
};

// One part of speech: its index (a line per word, sorted by the word: the word, then the offsets of its
// senses in `synsets`) and its synsets (a line per sense: its words, its pointers to other senses, its
// definition).
// "cntlist.rev" tells how often each sense of a word was met in the tagged texts: a line per sense, sorted
// by its key ("book%1:10:00:: 1 46": the word, "%", the part, then its sense number and its count).
struct Files {
    std::array<LineFile, 4> index;
    std::array<LineFile, 4> synsets;
    LineFile counts;
    bool hasCounts = false;
};

QByteArrayView wordOfIndexLine(QByteArrayView line) {
    const qsizetype space = line.indexOf(' ');
    return space < 0 ? line : line.first(space);
}

// Where the first line of the sorted file whose first field is not smaller than `key` starts, found by
// halving the file: every line before `low` holds a smaller key, and the first line that starts at or
// after `high` a key that is not smaller. The licence at the top of an index is indented, so its lines
// sort first.
qint64 firstLineNotBefore(LineFile &file, QByteArrayView key) {
    qint64 low = 0;
    qint64 high = file.size();
    while (low < high) {
        const qint64 middle = low + (high - low) / 2;
        const qint64 start = file.lineStartFrom(middle);
        if (start >= high) {
            high = middle;
            continue;
        }
        if (wordOfIndexLine(file.lineAt(start)) < key)
            low = file.lineStartFrom(start + 1);
        else
            high = start;
    }
    return low;
}

// The line of `index` for `word`.
std::optional<QByteArray> indexLineOf(LineFile &index, QByteArrayView word) {
    const qint64 start = firstLineNotBefore(index, word);
    if (start >= index.size())
        return std::nullopt;
    QByteArray line = index.lineAt(start);
    if (wordOfIndexLine(line) != word)
        return std::nullopt;
    return line;
}

QList<QByteArrayView> fieldsOf(QByteArrayView text) {
    QList<QByteArrayView> fields;
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = text.indexOf(' ', start);
        if (end < 0)
            end = text.size();
        if (end > start)
            fields.append(text.sliced(start, end - start));
        start = end + 1;
    }
    return fields;
}

std::optional<quint32> numberOf(QByteArrayView field, int base) {
    bool ok = false;
    const qulonglong value = field.toULongLong(&ok, base);
    if (!ok || value > 0xffffffffULL)
        return std::nullopt;
    return quint32(value);
}

// Every file of `directory` opened, or nothing; the first time nothing, the log says why.
std::unique_ptr<Files> openFiles(const QString &directory, bool &hasReportedProblem) {
    auto files = std::make_unique<Files>();
    const auto open = [&](LineFile &file, const char *kind, const char *part) {
        const QString path = directory + QLatin1Char('/') + QLatin1String(kind) + QLatin1String(part);
        if (file.open(path))
            return true;
        if (!hasReportedProblem) {
            hasReportedProblem = true;
            log({QStringLiteral("Symbol search goes on without related words:"), path,
                 QStringLiteral("is missing or is no readable file")},
                LogType::info);
        }
        return false;
    };
    for (std::size_t partIndex = 0; partIndex < kPartNames.size(); ++partIndex) {
        if (!open(files->index[partIndex], "index.", kPartNames[partIndex]) ||
            !open(files->synsets[partIndex], "data.", kPartNames[partIndex]))
            return nullptr;
    }
    // Without the counts every word is taken in its first sense.
    files->hasCounts = files->counts.open(directory + QStringLiteral("/cntlist.rev"));
    return files;
}

struct Sense {
    std::size_t part;
    quint32 offset;
    quint32 count = 0;
};

// The senses of `word` in every part, most common first within a part: an index line is "word pos
// synset_cnt p_cnt [ptr_symbol…] sense_cnt tagsense_cnt offset…".
QList<Sense> sensesOf(Files &files, QByteArrayView word) {
    QList<Sense> senses;
    for (std::size_t partIndex = 0; partIndex < files.index.size(); ++partIndex) {
        const std::optional<QByteArray> line = indexLineOf(files.index[partIndex], word);
        if (!line)
            continue;
        const QList<QByteArrayView> fields = fieldsOf(*line);
        if (fields.size() < 4)
            continue;
        const std::optional<quint32> senseCount = numberOf(fields[2], 10);
        const std::optional<quint32> pointerCount = numberOf(fields[3], 10);
        if (!senseCount || !pointerCount || qsizetype(*pointerCount) > fields.size())
            continue;
        const qsizetype firstOffset = 4 + qsizetype(*pointerCount) + 2;
        if (firstOffset >= fields.size())
            continue;
        const qsizetype count =
            std::min({qsizetype(*senseCount), fields.size() - firstOffset, kSensesPerPart});
        for (qsizetype sense = 0; sense < count; ++sense) {
            if (const std::optional<quint32> offset = numberOf(fields[firstOffset + sense], 10))
                senses.append({partIndex, *offset});
            else
                break; // a sense number must stay the position in the line
        }
    }
    return senses;
}

// Sets the count of each of `senses` of `word` from the counts file.
void countSenses(Files &files, QByteArrayView word, QList<Sense> &senses) {
    if (!files.hasCounts)
        return;
    const QByteArray prefix = word.toByteArray() + '%';
    qint64 offset = firstLineNotBefore(files.counts, prefix);
    while (offset < files.counts.size()) {
        const QByteArray line = files.counts.lineAt(offset);
        if (!line.startsWith(prefix))
            break;
        offset += line.size() + 1;
        const QList<QByteArrayView> fields = fieldsOf(line);
        // The part's digit: 1 noun, 2 verb, 3 adjective, 4 adverb, 5 an adjective that leans on another.
        const QByteArrayView key = fields.value(0);
        const std::optional<quint32> number = numberOf(fields.value(1), 10);
        const std::optional<quint32> count = numberOf(fields.value(2), 10);
        if (fields.size() != 3 || key.size() <= prefix.size() || !number || !count || *number == 0)
            continue;
        const int digit = key[prefix.size()] - '1';
        if (digit < 0 || digit > 4)
            continue;
        const std::size_t part = digit == 4 ? 2 : std::size_t(digit);
        qsizetype position = 0;
        for (Sense &sense : senses) {
            if (sense.part == part && ++position == qsizetype(*number))
                sense.count = std::max(sense.count, *count);
        }
    }
}

// The senses a word is mostly meant in: those met nearly as often as its most common one, most common
// first; a word never met in the tagged texts is taken in its first sense.
QList<Sense> nearSenses(QList<Sense> senses) {
    if (senses.isEmpty())
        return {};
    std::stable_sort(senses.begin(), senses.end(),
                     [](const Sense &left, const Sense &right) { return left.count > right.count; });
    const quint32 top = senses.first().count;
    QList<Sense> near = {senses.first()};
    for (qsizetype index = 1; index < senses.size() && near.size() < kNearSenses; ++index) {
        if (top > 0 && senses[index].count * kNearSenseShare >= top)
            near.append(senses[index]);
    }
    return near;
}

using SynsetPlace = std::pair<std::size_t, quint32>;

struct Synset {
    SynsetPlace place;
    QList<QByteArray> words;
    // One step broader, and one step narrower or (for an adjective) similar.
    QList<SynsetPlace> broader;
    QList<SynsetPlace> narrower;
};

std::optional<std::size_t> partOfLetter(QByteArrayView letter) {
    if (letter == "n")
        return 0;
    if (letter == "v")
        return 1;
    if (letter == "a" || letter == "s")
        return 2;
    if (letter == "r")
        return 3;
    return std::nullopt;
}

// The sense whose line starts at `offset`: "offset lex_filenum ss_type w_cnt word lex_id… p_cnt
// [symbol offset pos source/target]… | gloss". An offset that is no line's start, or whose line does not
// begin with that offset, is no sense.
std::optional<Synset> synsetAt(Files &files, std::size_t partIndex, quint32 offset) {
    LineFile &synsets = files.synsets[partIndex];
    if (!synsets.startsLine(offset))
        return std::nullopt;
    const QByteArray read = synsets.lineAt(offset);
    const QByteArrayView line(read);
    const qsizetype bar = line.indexOf(" | ");
    const QList<QByteArrayView> fields = fieldsOf(bar < 0 ? line : line.first(bar));
    if (fields.size() < 4 || numberOf(fields[0], 10) != offset)
        return std::nullopt;
    Synset synset;
    synset.place = {partIndex, offset};
    const qsizetype wordCount =
        std::min<qsizetype>(numberOf(fields[3], 16).value_or(0), (fields.size() - 4) / 2);
    for (qsizetype word = 0; word < wordCount; ++word)
        synset.words.append(fields[4 + 2 * word].toByteArray());
    const qsizetype pointerCountField = 4 + 2 * wordCount;
    if (pointerCountField >= fields.size())
        return synset;
    const qsizetype pointerCount = std::min<qsizetype>(numberOf(fields[pointerCountField], 10).value_or(0),
                                                       (fields.size() - pointerCountField - 1) / 4);
    for (qsizetype pointer = 0; pointer < pointerCount; ++pointer) {
        const qsizetype first = pointerCountField + 1 + 4 * pointer;
        const QByteArrayView symbol = fields[first];
        // Broader ("@", "@i" for an instance), narrower ("~", "~i"), and an adjective's similar ones ("&").
        // Not the genus a species belongs to ("#m"), whose words are Latin.
        const bool isBroader = symbol == "@" || symbol == "@i";
        if (!isBroader && symbol != "~" && symbol != "~i" && symbol != "&")
            continue;
        const std::optional<quint32> target = numberOf(fields[first + 1], 10);
        const std::optional<std::size_t> targetPart = partOfLetter(fields[first + 2]);
        if (target && targetPart)
            (isBroader ? synset.broader : synset.narrower).append({*targetPart, *target});
    }
    return synset;
}

// Gathers the neighbour words, each once, the query's own forms left out, up to a count. Only a word of
// its own is kept: a phrase ("house_cat") would lend its pieces, a capitalised word is a name or a Latin
// genus, and a word with a hyphen, a digit or an apostrophe matches no symbol's word.
class Neighbours {
public:
    Neighbours(int maximumCount, const QStringList &excluded)
        : m_maximumCount(maximumCount)
        , m_seen(excluded.begin(), excluded.end()) {}

    bool isFull() const { return m_words.size() >= m_maximumCount; }
    const QStringList &words() const { return m_words; }

    // The word to offer for one WordNet writes ("dog", "hot_dog", "galore(ip)" with an adjective's
    // marker), or an empty one when it is no word of its own or was offered already.
    QByteArray candidate(QByteArrayView written) const {
        const qsizetype marker = written.indexOf('(');
        const QByteArrayView word = marker < 0 ? written : written.first(marker);
        if (isFull() || word.size() < kShortestWord ||
            !std::all_of(word.begin(), word.end(),
                         [](char letter) { return letter >= 'a' && letter <= 'z'; }) ||
            m_seen.contains(QString::fromLatin1(word)))
            return {};
        return word.toByteArray();
    }
    void add(const QByteArray &word) {
        m_seen.insert(QString::fromLatin1(word));
        if (!isFull())
            m_words.append(QString::fromLatin1(word));
    }

private:
    const int m_maximumCount;
    QSet<QString> m_seen;
    QStringList m_words;
};

} // namespace

WordNetNeighbours::WordNetNeighbours(QString directory)
    : m_directory(std::move(directory)) {}

bool WordNetNeighbours::isAvailable() const {
    return openFiles(m_directory, m_hasReportedProblem) != nullptr;
}

QStringList WordNetNeighbours::neighbours(const QString &text, int maximumCount) const {
    if (maximumCount <= 0)
        return {};
    static const QRegularExpression whitespace(QStringLiteral("\\s+"),
                                               QRegularExpression::UseUnicodePropertiesOption);
    // WordNet writes its words in lower case, with "_" between the words of a phrase.
    const QString query = text.trimmed().toLower().replace(whitespace, QStringLiteral("_"));
    if (query.isEmpty())
        return {};
    const std::unique_ptr<Files> files = openFiles(m_directory, m_hasReportedProblem);
    if (!files)
        return {};
    // A plural finds its word as the search's own forms do.
    const QStringList forms = SymbolSearch::wordForms(query);
    QList<Sense> senses;
    for (const QString &form : forms) {
        senses = sensesOf(*files, form.toUtf8());
        if (!senses.isEmpty()) {
            countSenses(*files, form.toUtf8(), senses);
            break;
        }
    }

    Neighbours found(maximumCount, forms);
    int synsetBudget = kSynsetsPerQuery;
    const auto synsetsAt = [&](const QList<SynsetPlace> &places) {
        std::vector<Synset> synsets;
        for (const auto &[part, offset] : places) {
            if (synsetBudget-- <= 0)
                break;
            if (std::optional<Synset> synset = synsetAt(*files, part, offset))
                synsets.push_back(std::move(*synset));
        }
        return synsets;
    };
    // A word is offered only where the sense that brought it is one it is mostly meant in: "car" is a
    // "machine" and an "electric", and "book" a "text" and a "folder", but none of these words makes a
    // person think of them first.
    const auto offerWordsOf = [&](const std::vector<Synset> &synsets) {
        for (const Synset &synset : synsets) {
            for (const QByteArray &written : synset.words) {
                const QByteArray word = found.candidate(written);
                if (word.isEmpty())
                    continue;
                QList<Sense> itsSenses = sensesOf(*files, word);
                countSenses(*files, word, itsSenses);
                // A word of several senses that the texts never met says nothing of which one is meant.
                const bool isCounted = std::any_of(itsSenses.begin(), itsSenses.end(),
                                                   [](const Sense &sense) { return sense.count > 0; });
                const QList<Sense> meant =
                    isCounted || itsSenses.size() == 1 ? nearSenses(itsSenses) : QList<Sense>();
                if (std::any_of(meant.begin(), meant.end(), [&](const Sense &sense) {
                        return SynsetPlace(sense.part, sense.offset) == synset.place;
                    }))
                    found.add(word);
            }
        }
    };
    // A symbol pictures a thing, so a word mostly meant as the name of one is taken only so: "lock" is no
    // "fix" or "move", nor "key" an "important".
    QList<Sense> meant = nearSenses(senses);
    if (std::any_of(meant.begin(), meant.end(), [](const Sense &sense) { return sense.part == 0; }))
        meant.removeIf([](const Sense &sense) { return sense.part != 0; });
    QList<SynsetPlace> near;
    for (const Sense &sense : meant)
        near.append({sense.part, sense.offset});
    const std::vector<Synset> synsets = synsetsAt(near);
    QList<SynsetPlace> broader, narrower;
    for (const Synset &synset : synsets) {
        broader += synset.broader;
        narrower += synset.narrower;
    }
    // The word's synonyms, then the words one step broader, then those one step narrower.
    offerWordsOf(synsets);
    std::vector<Synset> broaderSynsets = synsetsAt(broader);
    std::erase_if(broaderSynsets,
                  [](const Synset &synset) { return synset.narrower.size() > kBroadestKinds; });
    offerWordsOf(broaderSynsets);
    offerWordsOf(synsetsAt(narrower));
    return found.words();
}

} // namespace kestrova
