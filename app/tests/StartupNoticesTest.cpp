// What the application has to tell while it starts (a settings file it cannot read, folder values it does
// not know) is raised before the desktop's alerts are installed; run as a real process, it must still reach
// the user as a message box, once.
#include "AppOnBusTest_p.h"

#include "foundation/json/JsonText.h"
#include "platform/testing/StatusNotifierHost.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

using kestrova::Folder;
using kestrova::Json;
using kestrova::platform::PropertyListValue;
using kestrova::platform::UserDefaults;
using kestrova::testing::kDeadlineMilliseconds;

const QString kCouldNotRead = QStringLiteral("Kestrova could not read its settings");
const QString kUnknownValues = QStringLiteral("Kestrova does not know");
const QString kFolderActions = QStringLiteral("org.kestrova.Kestrova.FolderActions1.");

struct ShownAlert {
    QString text;
    QString informativeText;
};

class StartupNoticesTest : public kestrova::testing::AppOnBusTest {
protected:
    QString settingsFile() const {
        return m_home.path() + QStringLiteral("/config/kestrova/org.kestrova.Kestrova.plist");
    }
    static QByteArray bytesOf(const QString &path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // The startup probe, recording each message box it shows (and answering it).
    std::unique_ptr<QProcess> startRecordingAlerts() {
        qputenv("KESTROVA_PROBE_ALERTS", m_home.filePath(QStringLiteral("alerts")).toUtf8());
        auto process = start(QStringLiteral(KESTROVA_STARTUP_PROBE_PATH));
        qunsetenv("KESTROVA_PROBE_ALERTS");
        return process;
    }
    // The message boxes shown so far whose text holds `text`, by every instance started.
    std::vector<ShownAlert> shownAlerts(const QString &text) const {
        std::vector<ShownAlert> shown;
        for (const QByteArray &line : bytesOf(m_home.filePath(QStringLiteral("alerts"))).split('\n')) {
            const QJsonObject record = QJsonDocument::fromJson(line).object();
            const QString recordText = record.value(QStringLiteral("text")).toString();
            if (!line.isEmpty() && recordText.contains(text))
                shown.push_back({recordText, record.value(QStringLiteral("informativeText")).toString()});
        }
        return shown;
    }

    // Stores folder records as JSON texts, as another version may have written them.
    void storeRecords(const std::vector<Json> &records) const {
        UserDefaults suite(settingsFile());
        PropertyListValue::Array texts;
        for (const Json &record : records)
            texts.emplace_back(QString::fromStdString(kestrova::JsonText::encode(record)));
        suite.setObject(PropertyListValue(texts), QStringLiteral("folders"));
        EXPECT_TRUE(suite.synchronize());
    }
    QStringList storedRecords() const {
        QStringList texts;
        const auto stored = storedSetting(QStringLiteral("folders"));
        if (const auto *array = stored ? stored->getIf<PropertyListValue::Array>() : nullptr)
            for (const PropertyListValue &text : *array)
                texts << (text.getIf<QString>() ? *text.getIf<QString>() : QString());
        return texts;
    }
    static QString idOf(const Folder &folder) { return folder.id.toString(QUuid::WithoutBraces).toUpper(); }
};

TEST_F(StartupNoticesTest, ASettingsFileThatCannotBeReadIsToldOnceTheDesktopCanShowIt) {
    // Read on the start's own thread, before any alert can be shown: a file that is no property list, an
    // empty one (every save replaces the file whole, so one of ours is never empty), and one whose text names
    // an entity that only an outside document type could declare (read in part, the entity kept as written).
    const std::vector<QByteArray> damagedFiles{
        QByteArray("not a property list"), QByteArray(),
        QByteArray("<?xml version=\"1.0\"?>\n<!DOCTYPE plist SYSTEM \"file:///nowhere/titles.dtd\">\n"
                   "<plist version=\"1.0\"><dict><key>title</key><string>&title;</string></dict></plist>\n")};
    QDir().mkpath(QFileInfo(settingsFile()).absolutePath());
    for (std::size_t run = 0; run < damagedFiles.size(); ++run) {
        {
            QFile file(settingsFile());
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(damagedFiles[run]);
        }
        auto application = startRecordingAlerts();
        ASSERT_TRUE(waitUntil([&] { return shownAlerts(kCouldNotRead).size() == run + 1; }))
            << "the alert of run " << run << " was never shown";
        EXPECT_EQ(endWith(*application, SIGTERM), 0);

        const auto told = shownAlerts(kCouldNotRead);
        ASSERT_EQ(told.size(), run + 1) << "told once";
        const QStringList kept = UserDefaults::keptAsideFiles(settingsFile());
        ASSERT_EQ(kept.size(), qsizetype(run + 1));
        EXPECT_EQ(bytesOf(kept.last()), damagedFiles[run]);
        EXPECT_TRUE(told.back().informativeText.contains(kept.last()))
            << told.back().informativeText.toStdString();
    }
    EXPECT_TRUE(shownAlerts(kCouldNotRead)[1].informativeText.contains(QStringLiteral("it is empty")));
    EXPECT_EQ(storedSetting(QStringLiteral("title")), PropertyListValue(QStringLiteral("&title;")));
}

// A folder whose sort order or other setting names a case this version does not have keeps its tray icon,
// its place in the scriptable list and the stored text; the user is told once, not again after a relaunch.
// A visibility call that changes nothing writes nothing and restarts nothing.
TEST_F(StartupNoticesTest, AFolderWithValuesThisVersionDoesNotKnowStaysEverywhereAndIsToldOnce) {
    const Folder plain = makeFolder(QStringLiteral("plain"), true);
    const Folder newer = makeFolder(QStringLiteral("newer"), true);
    const Folder hidden = makeFolder(QStringLiteral("hidden"), false);
    Json newerRecord = newer.toJson();
    newerRecord["sortOrder"] = "dateAdded2";
    newerRecord["iconType"] = "sticker";
    Json hiddenRecord = hidden.toJson();
    hiddenRecord["fileIconSize"] = "";
    storeRecords({plain.toJson(), newerRecord, hiddenRecord});
    kestrova::testing::StatusNotifierHost panel(m_bus.address());
    ASSERT_TRUE(panel.start());

    auto first = startRecordingAlerts();
    const QString listed = gdbusCall(kFolderActions + QStringLiteral("GetFolders"), {});
    for (const Folder *folder : {&plain, &newer, &hidden})
        EXPECT_TRUE(listed.contains(idOf(*folder))) << listed.left(300).toStdString();
    ASSERT_TRUE(waitUntil([&] { return panel.registeredItems().size() == 2; }));
    QStringList itemIds;
    for (const QString &service : panel.registeredItems())
        itemIds << panel.properties(service).value(QStringLiteral("Id")).toString();
    EXPECT_TRUE(itemIds.join(u' ').contains(newer.id.toString(QUuid::WithoutBraces)))
        << itemIds.join(u' ').toStdString();

    ASSERT_TRUE(waitUntil([&] { return !shownAlerts(kUnknownValues).empty(); }));
    const QString told = shownAlerts(kUnknownValues).front().informativeText;
    for (const QString &part : {QStringLiteral("“newer”: the sort order “dateAdded2” is used as Name"),
                                QStringLiteral("“newer”: the icon kind “sticker” is used as Symbol"),
                                QStringLiteral("“hidden”: the file icon size “” is used as Small")})
        EXPECT_TRUE(told.contains(part)) << part.toStdString() << " in " << told.toStdString();

    const QByteArray before = bytesOf(settingsFile());
    const QString setVisibility = kFolderActions + QStringLiteral("SetFolderVisibility");
    EXPECT_EQ(gdbusCall(setVisibility, {QStringLiteral("{'folder': <@as []>, 'isVisible': <true>}")}),
              QStringLiteral("(4,)"));
    EXPECT_EQ(gdbusCall(setVisibility,
                        {QStringLiteral("{'folder': <['%1']>, 'isVisible': <false>}").arg(idOf(hidden))}),
              QStringLiteral("(4,)"));
    // Answered, not refused as during a restart.
    EXPECT_TRUE(
        gdbusCall(kFolderActions + QStringLiteral("GetFolders"), {}).startsWith(QStringLiteral("(4, [")));
    EXPECT_EQ(bytesOf(settingsFile()), before);

    // A real change writes the list again, with the texts as they were stored.
    EXPECT_EQ(gdbusCall(setVisibility,
                        {QStringLiteral("{'folder': <['%1']>, 'isVisible': <false>}").arg(idOf(plain))}),
              QStringLiteral("(4,)"));
    ASSERT_TRUE(first->waitForFinished(kDeadlineMilliseconds));
    qint64 secondPid = 0;
    ASSERT_TRUE(waitUntil([&] {
        secondPid = nameOwnerPid();
        return secondPid != 0 && secondPid != first->processId() && hasMarkerOf(secondPid);
    }));
    EXPECT_TRUE(gdbusCall(kFolderActions + QStringLiteral("GetFolders"), {}).contains(idOf(newer)));
    ::kill(static_cast<pid_t>(secondPid), SIGTERM);
    EXPECT_TRUE(waitUntil([&] { return !isRunning(secondPid); }));

    const QStringList records = storedRecords();
    ASSERT_EQ(records.size(), 3);
    EXPECT_TRUE(records[0].contains(QStringLiteral("\"isVisible\":false"))) << records[0].toStdString();
    EXPECT_TRUE(records[1].contains(QStringLiteral("\"sortOrder\":\"dateAdded2\"")))
        << records[1].toStdString();
    EXPECT_TRUE(records[1].contains(QStringLiteral("\"iconType\":\"sticker\""))) << records[1].toStdString();
    EXPECT_TRUE(records[2].contains(QStringLiteral("\"fileIconSize\":\"\""))) << records[2].toStdString();
    EXPECT_EQ(shownAlerts(kUnknownValues).size(), 1u) << "the relaunched instance told it again";
}

} // namespace
