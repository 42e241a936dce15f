// Related words read from WordNet-shaped files that the test writes, sound and broken.
#include "screens/symbols/WordNetNeighbours.h"

#include "foundation/app/Log.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace kestrova;

namespace {

// Synset lines with "{N}" standing for the offset of line N; offsets are written with eight digits, as
// WordNet writes them, so a line's length does not depend on them.
QByteArray synsetFile(const QStringList &lines, QList<qsizetype> &offsets) {
    const QByteArray licence = "  1 This licence is indented, as WordNet's is.\n";
    offsets.clear();
    qsizetype offset = licence.size();
    QString placeholder = QStringLiteral("00000000");
    for (QString line : lines) {
        offsets.append(offset);
        line.replace(QRegularExpression(QStringLiteral("\\{\\d+\\}")), placeholder);
        offset += QString(QStringLiteral("%1 ")).arg(placeholder).toUtf8().size() + line.toUtf8().size() + 1;
    }
    QByteArray file = licence;
    for (qsizetype index = 0; index < lines.size(); ++index) {
        QString line = QStringLiteral("{%1} ").arg(index) + lines[index];
        for (qsizetype target = 0; target < offsets.size(); ++target)
            line.replace(QStringLiteral("{%1}").arg(target),
                         QStringLiteral("%1").arg(offsets[target], 8, 10, QLatin1Char('0')));
        file += line.toUtf8() + '\n';
    }
    return file;
}

class WordNetNeighboursTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_directory.isValid());
        const QByteArray noun = synsetFile(
            {
                // 0: the common sense of "dog", with pointers that lead nowhere among the sound ones.
                "05 n 03 dog 0 domestic_dog 0 Canis_familiaris 0 007 @ {1} n 0000 ~ {2} n 0000 ~ {2} n 0000 "
                "@ 99999999 n 0000 @ 00000003 n 0000 ~ {1} x 0000 ~ {6} n 0000 | a member of the genus "
                "Canis; \"the dog barked\"",
                // 1, 2: one step broader and narrower; "pup" has two senses and no counts.
                "05 n 02 pet 0 Canis 0 000 | an animal kept by people",
                "05 n 02 puppy 0 pup 0 000 | a young dog",
                // 3: a rare sense of "dog".
                "18 n 02 cad 0 bounder 0 000 | someone who is morally reprehensible",
                // 4: counts far beyond what the line holds.
                "05 n ff zebra 0 stripes 0 999 @ | horse with stripes",
                // 5: a line far longer than any of WordNet's.
                "05 n 01 giant 0 000" + QString(200 * 1024, QLatin1Char(' ')) + "| of enormous size",
                // 6: a kind of dog named by a word mostly meant otherwise (7).
                "05 n 01 hound 0 000 | a dog that hunts by scent",
                "18 n 01 hound 0 000 | a mean person",
            },
            m_offsets);
        write("data.noun", noun);
        const auto offset = [&](int line) { return QString::number(m_offsets[line]); };
        const QStringList index = {
            "broken n 99 0 99 99 " + QString::number(m_offsets[0] + 3) + " 12x4 -5",
            "cad n 1 0 1 1 " + offset(3),
            "cat n 1 999 @ 1 1 " + offset(0),
            "dog n 2 2 @ ~ 2 1 " + offset(0) + " " + offset(3),
            "giant n 1 0 1 1 " + offset(5),
            "hound n 2 0 2 2 " + offset(7) + " " + offset(6),
            "pet n 1 0 1 1 " + offset(1),
            "pup n 2 0 2 0 " + offset(2) + " " + offset(3),
            "puppy n 1 0 1 0 " + offset(2),
            "stripes n 1 0 1 0 " + offset(4),
            "zebra n 1 0 1 1 " + offset(4),
        };
        write("index.noun", "  1 This licence is indented, as WordNet's is.\n" + index.join('\n').toUtf8());
        // How often each sense was met: "dog" mostly as the animal, "hound" mostly as a person.
        write("cntlist.rev", "dog%1:05:00:: 1 42\ndog%1:18:00:: 2 1\nhound%1:05:00:: 2 1\n"
                             "hound%1:18:00:: 1 10\n");
        for (const char *part : {"verb", "adj", "adv"}) {
            write(QStringLiteral("index.%1").arg(QLatin1String(part)), "");
            write(QStringLiteral("data.%1").arg(QLatin1String(part)), "");
        }
    }

    void write(const QString &name, const QByteArray &contents) {
        QFile file(m_directory.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(contents);
    }

    QTemporaryDir m_directory;
    QList<qsizetype> m_offsets;
};

} // namespace

TEST_F(WordNetNeighboursTest, synonymsThenBroaderThenNarrowerWordsOfTheSensesMostlyMeant) {
    const WordNetNeighbours provider(m_directory.path());
    ASSERT_TRUE(provider.isAvailable());

    // No phrase ("domestic_dog"), name ("Canis"), word of a definition, rare sense ("cad"), word of
    // several senses never counted ("pup"), nor word mostly meant otherwise ("hound").
    const QStringList dog = {"pet", "puppy"};
    EXPECT_EQ(provider.neighbours(QStringLiteral("dog"), 20), dog);
    // The same on every asking; the text as typed finds its word; the count is kept.
    EXPECT_EQ(provider.neighbours(QStringLiteral(" Dogs "), 20), dog);
    EXPECT_EQ(provider.neighbours(QStringLiteral("dog"), 1), dog.mid(0, 1));
    EXPECT_TRUE(provider.neighbours(QStringLiteral("dog"), 0).isEmpty());
    // Counts beyond their line and offsets into the middle of a line or past the end give what holds.
    EXPECT_EQ(provider.neighbours(QStringLiteral("zebra"), 20), QStringList({"stripes"}));
    EXPECT_TRUE(provider.neighbours(QStringLiteral("broken"), 20).isEmpty());
    // A line is read so far and no further.
    EXPECT_TRUE(provider.neighbours(QStringLiteral("giant"), 20).isEmpty());
    // A word line whose counts do not hold together is no word.
    EXPECT_TRUE(provider.neighbours(QStringLiteral("cat"), 20).isEmpty());
    EXPECT_TRUE(provider.neighbours(QStringLiteral("unknown"), 20).isEmpty());
    EXPECT_TRUE(provider.neighbours(QStringLiteral("   "), 20).isEmpty());

    // Without the counts every word is taken in its first sense, and a word of several senses in none.
    ASSERT_TRUE(QFile::remove(m_directory.filePath(QStringLiteral("cntlist.rev"))));
    EXPECT_EQ(provider.neighbours(QStringLiteral("dog"), 20), dog);
    EXPECT_EQ(provider.neighbours(QStringLiteral("hound"), 20), QStringList());
}

TEST_F(WordNetNeighboursTest, missingOrUnsafeFilesLeaveTheSearchWithoutNeighboursAndSaySo) {
    QStringList logged;
    setLogSink([&](LogType, const QString &line) { logged << line; });
    const QString noun = m_directory.filePath(QStringLiteral("data.noun"));

    // A FIFO in place of a file is not waited on.
    ASSERT_TRUE(QFile::remove(noun));
    ASSERT_EQ(::mkfifo(QFile::encodeName(noun).constData(), 0600), 0);
    const WordNetNeighbours fifo(m_directory.path());
    EXPECT_TRUE(fifo.neighbours(QStringLiteral("dog"), 20).isEmpty());
    EXPECT_FALSE(fifo.isAvailable());

    const WordNetNeighbours missing(m_directory.filePath(QStringLiteral("nowhere")));
    EXPECT_FALSE(missing.isAvailable());
    EXPECT_TRUE(missing.neighbours(QStringLiteral("dog"), 20).isEmpty());
    setLogSink({});
    ASSERT_EQ(logged.size(), 2);
    EXPECT_TRUE(logged[0].contains(QStringLiteral("without related words"))) << logged[0].toStdString();
    EXPECT_TRUE(logged[0].contains(noun)) << logged[0].toStdString();
    EXPECT_TRUE(logged[1].contains(QStringLiteral("nowhere/index.noun"))) << logged[1].toStdString();
}

TEST_F(WordNetNeighboursTest, findsEveryWordOfALongIndexAndNothingBetweenItsWords) {
    QList<qsizetype> offsets;
    write("data.noun",
          synsetFile({"05 n 02 target 0 goal 0 000 | even", "05 n 02 arrow 0 dart 0 000 | odd"}, offsets));
    constexpr int kWords = 3000;
    const auto wordName = [](int word) { return QStringLiteral("w%1").arg(word, 5, 10, QLatin1Char('0')); };
    // Lines of many lengths, so that the halving lands in the middle of lines, on their starts and ends.
    QList<QByteArray> lines;
    for (int word = 0; word < kWords; ++word) {
        const int pointers = word % 7;
        lines.append(QStringLiteral("%1 n 1 %2 %3 1 1 %4\n")
                         .arg(wordName(word))
                         .arg(pointers)
                         .arg(QStringLiteral("@ ").repeated(pointers))
                         .arg(offsets[word % 2])
                         .toUtf8());
    }
    const QByteArray licence = "  1 This licence is indented, as WordNet's is.\n  2 So is its second line.\n"
                               "dart n 1 0 1 0 " +
                               QByteArray::number(offsets[1]) + "\n" + "goal n 1 0 1 0 " +
                               QByteArray::number(offsets[0]) + "\n";
    write("index.noun", licence + lines.join());
    const WordNetNeighbours provider(m_directory.path());
    const auto neighboursOf = [](int word) {
        return word % 2 == 0 ? QStringList({"goal"}) : QStringList({"dart"});
    };
    for (int word = 0; word < kWords; word += 7) {
        ASSERT_EQ(provider.neighbours(wordName(word), 20), neighboursOf(word)) << word;
        ASSERT_TRUE(provider.neighbours(wordName(word) + QLatin1Char('a'), 20).isEmpty()) << word;
    }
    EXPECT_EQ(provider.neighbours(wordName(kWords - 1), 20), neighboursOf(kWords - 1));
    EXPECT_TRUE(provider.neighbours(QStringLiteral("a"), 20).isEmpty());
    EXPECT_TRUE(provider.neighbours(QStringLiteral("z"), 20).isEmpty());

    // A copy out of order loses words, but never answers a word with another word's senses.
    std::reverse(lines.begin(), lines.end());
    write("index.noun", licence + lines.join());
    for (int word = 0; word < kWords; word += 7) {
        const QStringList found = provider.neighbours(wordName(word), 20);
        ASSERT_TRUE(found.isEmpty() || found == neighboursOf(word)) << word;
    }
}
