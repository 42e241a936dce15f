#pragma once

#include "screens/symbols/WordNeighbourProvider.h"

#include <QObject>
#include <QString>

#include <memory>

class QThread;

namespace kestrova {

// Words near a text in meaning, taken from WordNet's data files (Debian's wordnet-base): for the common
// senses of the text, first their synonyms, then the words one step broader and narrower (for adjectives,
// the similar ones), then the words of their definitions; at most the count asked for, each word once, the
// same order on every run.
//
// The files are read once, on a thread of their own; until they are read, and for good when they are
// missing or unusable, there are no neighbours and the search goes on without them. They are data we did
// not write: every count, offset and length in them is checked, and an entry that does not hold together
// is passed over. Lives on the thread that made it; `neighbours` is asked there.
class WordNetNeighbours final : public QObject, public WordNeighbourProvider {
    Q_OBJECT

public:
    // Where Debian's package puts the files.
    static constexpr const char *kDefaultDirectory = "/usr/share/wordnet";

    explicit WordNetNeighbours(QString directory = QString::fromLatin1(kDefaultDirectory),
                               QObject *parent = nullptr);
    ~WordNetNeighbours() override;

    // The program's one provider over kDefaultDirectory, reading from its first use on.
    static const std::shared_ptr<WordNetNeighbours> &shared();

    // Starts reading the files; later calls do nothing. `finishedLoading` follows on this object's thread.
    void load();
    bool hasFinishedLoading() const { return m_finished; }
    // Whether the files were read and usable.
    bool isAvailable() const { return m_data != nullptr; }

    QStringList neighbours(const QString &text, int maximumCount) const override;

    struct Data;

Q_SIGNALS:
    // The reading ended, whether or not it found usable files.
    void finishedLoading();

private:
    void finish(std::shared_ptr<const Data> data);

    const QString m_directory;
    QThread *m_thread = nullptr;
    bool m_finished = false;
    std::shared_ptr<const Data> m_data;
};

} // namespace kestrova
