#include "WordNetNeighbours.h"

#include "screens/symbols/SymbolSearch.h"

#include "foundation/app/Log.h"
#include "foundation/files/FileReading.h"

#include <QByteArrayView>
#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QThread>

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

namespace kestrova {

// One part of speech: its index (a line per word: the word, then the offsets of its senses in `synsets`)
// and its synsets (a line per sense: its words, its pointers to other senses, its definition).
struct WordNetNeighbours::Data {
    struct Part {
        QByteArray index;
        // Where each word's line of `index` starts, ordered by the word.
        std::vector<qsizetype> wordLines;
        QByteArray synsets;
    };
    std::array<Part, 4> parts;
};

namespace {

using Data = WordNetNeighbours::Data;

// The parts in the order their senses are offered: nouns, verbs, adjectives, adverbs.
constexpr std::array<const char *, 4> kPartNames = {"noun", "verb", "adj", "adv"};
// Debian's largest file is 15 MB; ten times that is no longer the data we know.
constexpr qsizetype kFileLimit = 160 * 1024 * 1024;
// The most senses read of one word in one part (no English word has a hundred in one part) and the most
// senses read for one query, so that no file makes a keystroke slow.
constexpr qsizetype kSensesPerPart = 128;
constexpr int kSynsetsPerQuery = 512;
// Debian's longest line is 13,000 bytes; a line is read no further than ten times that.
constexpr qsizetype kLongestLine = 128 * 1024;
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

// The line that starts at `start`, cut at kLongestLine.
QByteArrayView lineAt(const QByteArray &bytes, qsizetype start) {
    const QByteArrayView rest =
        QByteArrayView(bytes).sliced(start, std::min(bytes.size() - start, kLongestLine));
    const qsizetype end = rest.indexOf('\n');
    return end < 0 ? rest : rest.first(end);
}

QByteArrayView wordOfIndexLine(const QByteArray &index, qsizetype start) {
    const QByteArrayView line = lineAt(index, start);
    const qsizetype space = line.indexOf(' ');
    return space < 0 ? line : line.first(space);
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

// A file of `directory`, whole, or nothing with the reason in `problem`.
std::optional<QByteArray> readPart(const QString &directory, const QString &name, QString &problem) {
    const QString path = directory + QLatin1Char('/') + name;
    std::optional<QByteArray> contents = readRegularFile(QFile::encodeName(path), kFileLimit + 1);
    if (!contents)
        problem = path + QStringLiteral(" is missing or is no readable file");
    else if (contents->size() > kFileLimit)
        problem = path + QStringLiteral(" is larger than WordNet's data can be");
    else
        return contents;
    return std::nullopt;
}

std::shared_ptr<const Data> readData(const QString &directory, QString &problem) {
    auto data = std::make_shared<Data>();
    for (std::size_t partIndex = 0; partIndex < kPartNames.size(); ++partIndex) {
        Data::Part &part = data->parts[partIndex];
        const QString name = QString::fromLatin1(kPartNames[partIndex]);
        std::optional<QByteArray> index = readPart(directory, QStringLiteral("index.") + name, problem);
        if (!index)
            return nullptr;
        std::optional<QByteArray> synsets = readPart(directory, QStringLiteral("data.") + name, problem);
        if (!synsets)
            return nullptr;
        part.index = std::move(*index);
        part.synsets = std::move(*synsets);
        for (qsizetype start = 0; start < part.index.size();) {
            qsizetype end = part.index.indexOf('\n', start);
            if (end < 0)
                end = part.index.size();
            // The licence at the top is indented; a word's line starts with the word.
            if (end > start && part.index[start] != ' ')
                part.wordLines.push_back(start);
            start = end + 1;
        }
        // The files come sorted; a copy that is not must still answer, so it is looked up sorted all the
        // same.
        const auto byWord = [&index = part.index](qsizetype left, qsizetype right) {
            return wordOfIndexLine(index, left) < wordOfIndexLine(index, right);
        };
        if (!std::is_sorted(part.wordLines.begin(), part.wordLines.end(), byWord))
            std::stable_sort(part.wordLines.begin(), part.wordLines.end(), byWord);
    }
    return data;
}

struct Sense {
    std::size_t part;
    quint32 offset;
    bool tagged;
};

// The senses of `word` in every part, most common first within a part; those seen in the tagged texts are
// marked. An index line is "word pos synset_cnt p_cnt [ptr_symbol…] sense_cnt tagsense_cnt offset…".
QList<Sense> sensesOf(const Data &data, QByteArrayView word) {
    QList<Sense> senses;
    for (std::size_t partIndex = 0; partIndex < data.parts.size(); ++partIndex) {
        const Data::Part &part = data.parts[partIndex];
        const auto found = std::lower_bound(part.wordLines.begin(), part.wordLines.end(), word,
                                            [&](qsizetype line, QByteArrayView wanted) {
                                                return wordOfIndexLine(part.index, line) < wanted;
                                            });
        if (found == part.wordLines.end() || wordOfIndexLine(part.index, *found) != word)
            continue;
        const QList<QByteArrayView> fields = fieldsOf(lineAt(part.index, *found));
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
    QList<QByteArrayView> words;
    QList<std::pair<std::size_t, quint32>> related;
    QByteArrayView definition;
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
std::optional<Synset> synsetAt(const Data &data, std::size_t partIndex, quint32 offset) {
    const QByteArray &synsets = data.parts[partIndex].synsets;
    if (qsizetype(offset) >= synsets.size() || (offset > 0 && synsets[qsizetype(offset) - 1] != '\n'))
        return std::nullopt;
    const QByteArrayView line = lineAt(synsets, offset);
    const qsizetype bar = line.indexOf(" | ");
    const QList<QByteArrayView> fields = fieldsOf(bar < 0 ? line : line.first(bar));
    if (fields.size() < 4 || numberOf(fields[0], 10) != offset)
        return std::nullopt;
    Synset synset;
    if (bar >= 0)
        synset.definition = line.sliced(bar + 3);
    const qsizetype wordCount =
        std::min<qsizetype>(numberOf(fields[3], 16).value_or(0), (fields.size() - 4) / 2);
    for (qsizetype word = 0; word < wordCount; ++word)
        synset.words.append(fields[4 + 2 * word]);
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

WordNetNeighbours::WordNetNeighbours(QString directory, QObject *parent)
    : QObject(parent)
    , m_directory(std::move(directory)) {}

WordNetNeighbours::~WordNetNeighbours() {
    // The reading refers to this object until it ends.
    if (m_thread)
        m_thread->wait();
}

const std::shared_ptr<WordNetNeighbours> &WordNetNeighbours::shared() {
    // Never destroyed: the reading may still run when the program ends.
    static const std::shared_ptr<WordNetNeighbours> *provider = new std::shared_ptr<WordNetNeighbours>([] {
        auto made = std::make_shared<WordNetNeighbours>();
        made->load();
        // The reading ends before the application does, whose event loop it reports to.
        qAddPostRoutine([] { (*provider)->m_thread->wait(); });
        return made;
    }());
    return *provider;
}

void WordNetNeighbours::load() {
    if (m_thread)
        return;
    m_thread = QThread::create([this, directory = m_directory] {
        QString problem;
        std::shared_ptr<const Data> data = readData(directory, problem);
        if (!data) {
            log({QStringLiteral("Symbol search goes on without related words:"), problem}, LogType::info);
        }
        QMetaObject::invokeMethod(
            this, [this, data] { finish(data); }, Qt::QueuedConnection);
    });
    m_thread->setObjectName(QStringLiteral("WordNet reader"));
    m_thread->setParent(this);
    m_thread->start(QThread::LowPriority);
}

void WordNetNeighbours::finish(std::shared_ptr<const Data> data) {
    m_data = std::move(data);
    m_finished = true;
    Q_EMIT finishedLoading();
}

QStringList WordNetNeighbours::neighbours(const QString &text, int maximumCount) const {
    if (!m_data || maximumCount <= 0)
        return {};
    static const QRegularExpression whitespace(QStringLiteral("\\s+"),
                                               QRegularExpression::UseUnicodePropertiesOption);
    // WordNet writes its words in lower case, with "_" between the words of a phrase.
    const QString query = text.trimmed().toLower().replace(whitespace, QStringLiteral("_"));
    if (query.isEmpty())
        return {};
    // A plural finds its word as the search's own forms do.
    const QStringList forms = SymbolSearch::wordForms(query);
    QList<Sense> senses;
    for (const QString &form : forms) {
        senses = sensesOf(*m_data, form.toUtf8());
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
        if (std::optional<Synset> synset = synsetAt(*m_data, sense.part, sense.offset))
            synsets.push_back(std::move(*synset));
    }
    for (const Synset &synset : synsets) {
        for (QByteArrayView word : synset.words)
            found.add(word);
    }
    for (const Synset &synset : synsets) {
        for (const auto &[part, offset] : synset.related) {
            if (found.isFull() || synsetBudget-- <= 0)
                break;
            if (const std::optional<Synset> related = synsetAt(*m_data, part, offset)) {
                for (QByteArrayView word : related->words)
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
