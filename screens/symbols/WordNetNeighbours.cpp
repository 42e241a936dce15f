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
// Short words and the words that join a definition together match parts of nearly every symbol name.
constexpr qsizetype kShortestWord = 3;

const QSet<QString> &stopWords() {
    static const QSet<QString> words = {
        "about", "after",      "all",   "also", "and",     "any",     "are",  "being", "but",
        "can",   "especially", "etc",   "for",  "from",    "has",     "have", "her",   "his",
        "into",  "its",        "may",   "more", "most",    "not",     "one",  "other", "often",
        "some",  "such",       "than",  "that", "the",     "their",   "them", "there", "these",
        "they",  "this",       "those", "used", "usually", "very",    "was",  "were",  "what",
        "when",  "which",      "who",   "whom", "with",    "without", "you",  "your",
    };
    return words;
}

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
struct Files {
    std::array<LineFile, 4> index;
    std::array<LineFile, 4> synsets;
};

QByteArrayView wordOfIndexLine(QByteArrayView line) {
    const qsizetype space = line.indexOf(' ');
    return space < 0 ? line : line.first(space);
}

// The line of `index` for `word`, found by halving the file: every line before `low` holds a smaller word,
// and the first line that starts at or after `high` a word that is not smaller. The licence at the top is
// indented, so its lines sort first.
std::optional<QByteArray> indexLineOf(LineFile &index, QByteArrayView word) {
    qint64 low = 0;
    qint64 high = index.size();
    while (low < high) {
        const qint64 middle = low + (high - low) / 2;
        const qint64 start = index.lineStartFrom(middle);
        if (start >= high) {
            high = middle;
            continue;
        }
        if (wordOfIndexLine(index.lineAt(start)) < word)
            low = index.lineStartFrom(start + 1);
        else
            high = start;
    }
    if (low >= index.size())
        return std::nullopt;
    QByteArray line = index.lineAt(low);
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
    return files;
}

struct Sense {
    std::size_t part;
    quint32 offset;
    bool tagged;
};

// The senses of `word` in every part, most common first within a part; those seen in the tagged texts are
// marked. An index line is "word pos synset_cnt p_cnt [ptr_symbol…] sense_cnt tagsense_cnt offset…".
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
        const qsizetype tagCountField = 4 + qsizetype(*pointerCount) + 1;
        if (tagCountField >= fields.size())
            continue;
        const quint32 taggedCount = numberOf(fields[tagCountField], 10).value_or(0);
        const qsizetype count =
            std::min({qsizetype(*senseCount), fields.size() - tagCountField - 1, kSensesPerPart});
        for (qsizetype sense = 0; sense < count; ++sense) {
            if (const std::optional<quint32> offset = numberOf(fields[tagCountField + 1 + sense], 10))
                senses.append({partIndex, *offset, quint32(sense) < taggedCount});
        }
    }
    return senses;
}

struct Synset {
    QList<QByteArray> words;
    QList<std::pair<std::size_t, quint32>> related;
    QByteArray definition;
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
    if (bar >= 0)
        synset.definition = line.sliced(bar + 3).toByteArray();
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
        if (symbol != "@" && symbol != "@i" && symbol != "~" && symbol != "~i" && symbol != "&")
            continue;
        const std::optional<quint32> target = numberOf(fields[first + 1], 10);
        const std::optional<std::size_t> targetPart = partOfLetter(fields[first + 2]);
        if (target && targetPart)
            synset.related.append({*targetPart, *target});
    }
    return synset;
}

// Gathers the neighbour words: lower case, each once, the query's own word left out, up to a count.
class Neighbours {
public:
    Neighbours(int maximumCount, const QStringList &excluded)
        : m_maximumCount(maximumCount)
        , m_seen(excluded.begin(), excluded.end()) {}

    bool isFull() const { return m_words.size() >= m_maximumCount; }
    const QStringList &words() const { return m_words; }

    // The words of `text`: a WordNet word ("hot_dog", "creepy-crawly", "galore(ip)") or a definition.
    void add(QByteArrayView text) {
        const QString decoded = QString::fromUtf8(text).toLower();
        QString word;
        for (qsizetype index = 0; index <= decoded.size() && !isFull(); ++index) {
            if (index < decoded.size() && decoded[index].isLetter()) {
                word.append(decoded[index]);
                continue;
            }
            // An adjective's marker such as "(ip)" is shorter than any word kept.
            if (word.size() >= kShortestWord && !stopWords().contains(word) && !m_seen.contains(word)) {
                m_seen.insert(word);
                m_words.append(word);
            }
            word.clear();
        }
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
        if (!senses.isEmpty())
            break;
    }
    // The senses met in ordinary text are the near ones; a word that none was met in keeps its first senses.
    QList<Sense> common;
    std::copy_if(senses.begin(), senses.end(), std::back_inserter(common),
                 [](const Sense &sense) { return sense.tagged; });
    if (common.isEmpty()) {
        for (const Sense &sense : senses) {
            if (common.isEmpty() || common.last().part != sense.part)
                common.append(sense);
        }
    }

    QStringList excluded = forms;
    for (const QString &form : forms)
        excluded += form.split(QLatin1Char('_'), Qt::SkipEmptyParts);
    Neighbours found(maximumCount, excluded);
    int synsetBudget = kSynsetsPerQuery;
    std::vector<Synset> synsets;
    for (const Sense &sense : common) {
        if (synsetBudget-- <= 0)
            break;
        if (std::optional<Synset> synset = synsetAt(*files, sense.part, sense.offset))
            synsets.push_back(std::move(*synset));
    }
    for (const Synset &synset : synsets) {
        for (const QByteArray &word : synset.words)
            found.add(word);
    }
    for (const Synset &synset : synsets) {
        for (const auto &[part, offset] : synset.related) {
            if (found.isFull() || synsetBudget-- <= 0)
                break;
            if (const std::optional<Synset> related = synsetAt(*files, part, offset)) {
                for (const QByteArray &word : related->words)
                    found.add(word);
            }
        }
    }
    for (const Synset &synset : synsets) {
        // The definition ends where its quoted examples begin.
        const qsizetype example = synset.definition.indexOf('"');
        found.add(example < 0 ? synset.definition : synset.definition.first(example));
    }
    return found.words();
}

} // namespace kestrova
