#pragma once

#include "screens/symbols/WordNeighbourProvider.h"

#include <QString>

namespace kestrova {

// Words near a text in meaning, taken from WordNet's data files (Debian's wordnet-base): for the senses the
// text is mostly meant in (by how often each was met in WordNet's tagged texts), first their synonyms, then
// the words one step broader, then those one step narrower (for adjectives, the similar ones); only single
// lower-case words, so no piece of a phrase, no name and no Latin genus; at most the count asked for, each
// word once, the same order on every run.
//
// Nothing of the files is held: each question looks its word up in the sorted index files on disk and reads
// only the lines of the senses it needs, so the tens of megabytes of WordNet never sit in memory. When the
// files are missing or unusable there are no neighbours and the search goes on without them (said once in
// the log); without the counts file every word is taken in its first sense. They are data we did not
// write: every count, offset and length in them is checked, an entry that does not hold together is passed
// over, and a copy that is not sorted costs only the words it cannot find. Asked from one thread at a time.
class WordNetNeighbours final : public WordNeighbourProvider {
public:
    // Where Debian's package puts the files.
    static constexpr const char *kDefaultDirectory = "/usr/share/wordnet";

    explicit WordNetNeighbours(QString directory = QString::fromLatin1(kDefaultDirectory));

    // Whether every file is there and readable.
    bool isAvailable() const;

    QStringList neighbours(const QString &text, int maximumCount) const override;

private:
    const QString m_directory;
    mutable bool m_hasReportedProblem = false;
};

} // namespace kestrova
