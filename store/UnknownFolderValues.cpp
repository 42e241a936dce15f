/*
 * Builds a one-time informational alert that lists folder settings whose stored text named no
 * known case. noticeOfUntold walks each folder's unknownCases for the four settings in kMembers.
 * For each one it asks KvApp::runOnce with an identifier made of the folder, the setting and the
 * stored text, and adds a line only when runOnce allows it. tellOfUntold hands any resulting alert
 * to AlertPresenter::showNotice.
 */
#include "UnknownFolderValues.h"

#include "DefaultsSerializable.h"

#include "foundation/app/RunOnce.h"
#include "platform/alerts/Alert.h"
#include "platform/values/DisplayText.h"

#include <QCryptographicHash>
#include <QStringList>

namespace kestrova::UnknownFolderValues {
namespace {

struct Member {
    // The member name as used in Folder::unknownCases.
    const char *key;
    // How the settings name it, and the value it is read as.
    const char *setting;
    // Case name as it appears in the notice; it matches the default each member falls back to.
    const char *shownAs;
};

constexpr Member kMembers[] = {
    {"menuBarItemStyle", "what its icon shows", "Icon"},
    {"fileIconSize", "file icon size", "Small"},
    {"sortOrder", "sort order", "Name"},
    {"iconType", "icon kind", "Symbol"},
};

// The stored text as a line of the notice: it is not ours, and may hold anything.
QString shownText(const Json &stored) {
    // A JSON string is shown without quotes; any other kind is shown as its JSON dump.
    return platform::displayText(
        QString::fromStdString(stored.is_string() ? stored.get<std::string>() : stored.dump()));
}

// One flag per folder, setting and stored text; the text goes in as a digest, as it may be of any length.
QString runOnceIdentifier(const Folder &folder, const char *key, const Json &stored) {
    // The first 16 hex digits of a SHA-256 of the dump keep the identifier short, while any change
    // in the text still gives a new flag.
    const QByteArray digest =
        QCryptographicHash::hash(QByteArray::fromStdString(stored.dump()), QCryptographicHash::Sha256)
            .toHex();
    return QStringLiteral("unknownFolderValue_%1_%2_%3")
        .arg(Defaults::Serializable<QUuid>::canonicalText(folder.id), QLatin1String(key),
             QString::fromLatin1(digest.left(16)));
}

} // namespace

std::shared_ptr<platform::Alert> noticeOfUntold(const std::vector<Folder> &folders) {
    QStringList lines;
    for (const Folder &folder : folders) {
        for (const Member &member : kMembers) {
            // Settings with no unknown case add nothing.
            if (!folder.unknownCases.contains(member.key))
                continue;
            const Json &stored = folder.unknownCases.at(member.key);
            // Skips what was told before; asking runOnce marks it as told, so a later call for the
            // same text gives no line.
            if (!KvApp::runOnce(runOnceIdentifier(folder, member.key, stored)))
                continue;
            lines << QStringLiteral("“%1”: the %2 “%3” is used as %4.")
                         .arg(folder.title(), QLatin1String(member.setting), shownText(stored),
                              QLatin1String(member.shownAs));
        }
    }
    // No alert at all when nothing is new, so callers can test the pointer.
    if (lines.isEmpty())
        return nullptr;
    auto alert = std::make_shared<platform::Alert>();
    // The heading is singular only for exactly one line, even when several folders were checked.
    alert->messageText = lines.size() == 1 ? QStringLiteral("A folder has a setting Kestrova does not know")
                                           : QStringLiteral("Folders have settings Kestrova does not know");
    alert->informativeText =
        lines.join(u'\n') +
        QStringLiteral(
            "\n\nA newer version of Kestrova may have stored them. They stay stored as they are until "
            "you choose another value in the folder's configuration window.");
    alert->alertStyle = platform::Alert::Style::informational;
    alert->addButton(QStringLiteral("OK"));
    return alert;
}

// Builds the notice only once, so asking runOnce already marks every line it holds as told.
void tellOfUntold(const std::vector<Folder> &folders) {
    if (auto notice = noticeOfUntold(folders))
        platform::AlertPresenter::showNotice(std::move(notice));
}

} // namespace kestrova::UnknownFolderValues
