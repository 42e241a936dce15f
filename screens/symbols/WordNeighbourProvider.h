#pragma once

#include <QString>
#include <QStringList>

namespace kestrova {

// English words near a text in meaning, as a word embedding finds them, for the symbol search. Debian
// packages no English word vectors; the program's provider reads WordNet instead (WordNetNeighbours).
class WordNeighbourProvider {
public:
    virtual ~WordNeighbourProvider() = default;

    // At most `maximumCount` words, nearest first by cosine distance, with no distance threshold. `text` is
    // looked up exactly as given.
    virtual QStringList neighbours(const QString &text, int maximumCount) const = 0;
};

} // namespace kestrova
