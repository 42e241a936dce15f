// The scriptable actions on a private session bus, called the way a script calls them: with gdbus.
#include "integration/ScriptingService.h"

#include "foundation/files/FileUrl.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/testing/EventLoop.h"
#include "platform/testing/PrivateSessionBus.h"
#include "StoredFolders_p.h"
#include "store/DefaultsKeys.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <functional>
#include <set>

namespace kestrova {
namespace {

// exitCode stays -1 when gdbus did not exit normally. output and error hold its standard output
// and standard error.
struct CallResult {
    int exitCode = -1;
    QString output;
    QString error;
};

class ScriptingServiceTest : public ::testing::Test {
protected:
    // A named connection to the private bus keeps these tests off the user's session bus. The name
    // is reused to disconnect in TearDown.
    void SetUp() override {
        ASSERT_FALSE(m_bus.address().isEmpty());
        ASSERT_TRUE(m_root.isValid());
        m_connection = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(m_bus.address(), QStringLiteral("scripting-service-test")));
        ASSERT_TRUE(m_connection->isConnected());
        // The callbacks only record what the service asks for. showSettingsWindow answers true
        // only when the build has a window and the start has already been finished.
        m_service = std::make_unique<ScriptingService>(ScriptingService::Environment{
            .relaunch = [this] { ++m_relaunches; },
            // Like the application's: the window is there once the start has installed it, if the build has
            // one.
            .showSettingsWindow = [this] { return m_hasSettingsWindow && m_isStarted; },
            .finishStarting =
                [this] {
                    ++m_startFinishes;
                    m_isStarted = true;
                },
        });
        // The object is registered before the service name is claimed, so a name seen on the bus
        // already leads to the object.
        ASSERT_TRUE(m_service->registerObject(*m_connection));
        ASSERT_TRUE(m_connection->registerService(QString::fromLatin1(ScriptingService::kServiceName)));
    }
    void TearDown() override {
        // The service is destroyed before its connection is dropped. The folder list is then
        // emptied so that the next test starts with none.
        m_service.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("scripting-service-test"));
        Defaults::set(Defaults::Keys::folders(), {});
    }

    Folder makeFolder(const QString &name, bool isVisible) {
        return testing::makeStoredFolder(m_root, name, isVisible);
    }

    // gdbus runs while this process's event loop answers it.
    CallResult gdbus(const QStringList &arguments) {
        // The first argument is the gdbus subcommand, so --address must follow it.
        // processEventsUntil is used instead of waitForFinished, which would block the loop that
        // answers the call until gdbus gave up.
        QProcess process;
        process.start(QStringLiteral("gdbus"),
                      QStringList{arguments.front(), QStringLiteral("--address"), m_bus.address()} +
                          arguments.mid(1));
        EXPECT_TRUE(testing::processEventsUntil([&] { return process.state() == QProcess::NotRunning; }));
        // A crashed gdbus gives -1, like one that never ran.
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                QString::fromUtf8(process.readAllStandardOutput()),
                QString::fromUtf8(process.readAllStandardError())};
    }
    CallResult call(const QString &method, const QStringList &arguments = {}) {
        return gdbus(QStringList{QStringLiteral("call"), QStringLiteral("--dest"),
                                 QString::fromLatin1(ScriptingService::kServiceName),
                                 QStringLiteral("--object-path"),
                                 QString::fromLatin1(ScriptingService::kObjectPath),
                                 QStringLiteral("--method"), method} +
                     arguments);
    }
    // The whole parameter dictionary is passed as one argument in GVariant text form, for example
    // {'folder': <['ID']>}.
    CallResult setVisibility(const QString &parameters) {
        return call(QStringLiteral("org.kestrova.Kestrova.FolderActions1.SetFolderVisibility"), {parameters});
    }
    // Upper case here, so each call also checks that identifiers match regardless of case.
    static QString idOf(const Folder &folder) { return folder.id.toString(QUuid::WithoutBraces).toUpper(); }

    testing::PrivateSessionBus m_bus;
    QTemporaryDir m_root;
    std::unique_ptr<QDBusConnection> m_connection;
    std::unique_ptr<ScriptingService> m_service;
    int m_relaunches = 0;
    bool m_hasSettingsWindow = false;
    bool m_isStarted = false;
    int m_startFinishes = 0;
};

TEST_F(ScriptingServiceTest, ACallWhileTheApplicationStartsFinishesTheStartFirstAndAPingDoesNot) {
    // Introspection alone must not finish the start, so m_startFinishes stays 0.
    const CallResult ping =
        gdbus({QStringLiteral("introspect"), QStringLiteral("--dest"),
               QString::fromLatin1(ScriptingService::kServiceName), QStringLiteral("--object-path"),
               QString::fromLatin1(ScriptingService::kObjectPath)});
    ASSERT_EQ(ping.exitCode, 0) << ping.error.toStdString();
    EXPECT_EQ(m_startFinishes, 0);
    m_hasSettingsWindow = true;
    // The settings window is there only once the start is finished: the call sees it, not "not available".
    const CallResult settings = call(QStringLiteral("org.kestrova.Kestrova.Application1.ShowSettings"));
    EXPECT_EQ(settings.exitCode, 0) << settings.error.toStdString();
    EXPECT_EQ(m_startFinishes, 1);
    // A second call finishes the start again, which makes the count 2. Each method call runs
    // finishStarting, even when the start was already finished.
    const CallResult folders = call(QStringLiteral("org.kestrova.Kestrova.FolderActions1.FolderOptions"));
    EXPECT_EQ(folders.exitCode, 0) << folders.error.toStdString();
    EXPECT_EQ(m_startFinishes, 2);
}

TEST_F(ScriptingServiceTest, GetFoldersAnswersSuccessWithEveryFolder) {
    const std::vector<Folder> folders{makeFolder(QStringLiteral("shown"), true),
                                      makeFolder(QStringLiteral("hidden"), false)};
    Defaults::set(Defaults::Keys::folders(), folders);
    const CallResult result = call(QStringLiteral("org.kestrova.Kestrova.FolderActions1.GetFolders"));
    ASSERT_EQ(result.exitCode, 0) << result.error.toStdString();
    // The answer opens with the response code the tests expect from a successful call, followed by
    // the list of folders.
    EXPECT_TRUE(result.output.startsWith(QStringLiteral("(4, [{"))) << result.output.toStdString();
    const qsizetype first = result.output.indexOf(idOf(folders[0]));
    const qsizetype second = result.output.indexOf(idOf(folders[1]));
    EXPECT_GE(first, 0);
    // Both identifiers appear, in the order the folders were stored.
    EXPECT_GT(second, first) << "stored order";
    EXPECT_TRUE(result.output.contains(QStringLiteral("'isVisible': <false>")));
    EXPECT_TRUE(result.output.contains(QStringLiteral("'displayString': <'hidden'>")));
    EXPECT_TRUE(result.output.contains(QStringLiteral("'displayImage': <[byte 0x89, 0x50, 0x4e, 0x47")))
        << "PNG bytes";
    EXPECT_TRUE(
        result.output.contains(QStringLiteral("'path': <'%1'>")
                                   .arg(QDir(m_root.filePath(QStringLiteral("shown"))).canonicalPath())));
}

TEST_F(ScriptingServiceTest, SetFolderVisibilityStoresAnswersThenRelaunchesAndRefusesCallsMeanwhile) {
    const std::vector<Folder> folders{makeFolder(QStringLiteral("a"), false),
                                      makeFolder(QStringLiteral("b"), true)};
    Defaults::set(Defaults::Keys::folders(), folders);
    // The call shows a and hides every other folder, so b turns hidden.
    const CallResult result = setVisibility(
        QStringLiteral("{'folder': <['%1']>, 'hideOtherFolders': <true>}").arg(idOf(folders[0])));
    ASSERT_EQ(result.exitCode, 0) << result.error.toStdString();
    EXPECT_EQ(result.output.trimmed(), QStringLiteral("(4,)"));
    const std::vector<Folder> stored = Defaults::get(Defaults::Keys::folders());
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_TRUE(stored[0].isVisible);
    EXPECT_FALSE(stored[1].isVisible);
    // On disk before the relaunch: the new instance reads it from there.
    QFile settings(platform::UserDefaults::standard()->filePath());
    ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
    // The file's contents are lowered so that the lower-case identifier matches however the store
    // writes it.
    EXPECT_TRUE(settings.readAll().toLower().contains(folders[1].id.toString(QUuid::WithoutBraces).toUtf8()));

    // The relaunch comes after the answer. Until it happens, every call is refused with
    // kRelaunchingError, and a second SetFolderVisibility stores nothing and does not relaunch
    // again.
    EXPECT_TRUE(testing::processEventsUntil([&] { return m_relaunches == 1; }));
    const CallResult during = call(QStringLiteral("org.kestrova.Kestrova.FolderActions1.GetFolders"));
    EXPECT_NE(during.exitCode, 0);
    EXPECT_TRUE(during.error.contains(QLatin1String(ScriptingService::kRelaunchingError)))
        << during.error.toStdString();
    const CallResult again = setVisibility(QStringLiteral("{'folder': <['%1']>}").arg(idOf(folders[1])));
    EXPECT_NE(again.exitCode, 0);
    EXPECT_EQ(Defaults::get(Defaults::Keys::folders()), stored);
    EXPECT_EQ(m_relaunches, 1);
}

// A call that leaves every folder as it is answers success, and neither writes the settings nor restarts.
TEST_F(ScriptingServiceTest, SetFolderVisibilityThatChangesNothingNeitherWritesNorRelaunches) {
    const std::vector<Folder> folders{makeFolder(QStringLiteral("shown"), true),
                                      makeFolder(QStringLiteral("hidden"), false)};
    Defaults::set(Defaults::Keys::folders(), folders);
    // synchronize writes the stored folders first, so the timestamp taken next is the one any
    // later write would change.
    ASSERT_TRUE(platform::UserDefaults::standard()->synchronize());
    const QString settingsFile = platform::UserDefaults::standard()->filePath();
    const QDateTime written = QFileInfo(settingsFile).lastModified();
    // Each case leaves every folder as it is. The cases are an empty list, an empty list with
    // isVisible but no flag for the others, hiding a folder already hidden, showing a shown folder
    // named twice, and hiding or showing others that already have that state.
    const QStringList unchanging{
        QStringLiteral("{'folder': <@as []>}"),
        QStringLiteral("{'folder': <@as []>, 'isVisible': <true>}"),
        QStringLiteral("{'folder': <['%1']>, 'isVisible': <false>}").arg(idOf(folders[1])),
        QStringLiteral("{'folder': <['%1', '%1']>}").arg(idOf(folders[0])),
        QStringLiteral("{'folder': <['%1']>, 'hideOtherFolders': <true>}").arg(idOf(folders[0])),
        QStringLiteral("{'folder': <['%1']>, 'isVisible': <false>, 'showOtherFolders': <true>}")
            .arg(idOf(folders[1])),
    };
    for (const QString &parameters : unchanging) {
        const CallResult result = setVisibility(parameters);
        ASSERT_EQ(result.exitCode, 0) << parameters.toStdString() << ": " << result.error.toStdString();
        EXPECT_EQ(result.output.trimmed(), QStringLiteral("(4,)")) << parameters.toStdString();
        EXPECT_FALSE(m_service->isRelaunching()) << parameters.toStdString();
    }
    EXPECT_EQ(QFileInfo(settingsFile).lastModified(), written);
    EXPECT_EQ(m_relaunches, 0);
    // The first call that changes a folder does both.
    EXPECT_EQ(setVisibility(QStringLiteral("{'folder': <['%1']>}").arg(idOf(folders[1]))).output.trimmed(),
              QStringLiteral("(4,)"));
    EXPECT_TRUE(m_service->isRelaunching());
    EXPECT_NE(QFileInfo(settingsFile).lastModified(), written);
}

TEST_F(ScriptingServiceTest, BadRequestsGetAClearErrorAndChangeNothing) {
    const std::vector<Folder> folders{makeFolder(QStringLiteral("a"), true)};
    Defaults::set(Defaults::Keys::folders(), folders);
    const QString id = idOf(folders[0]);
    // The cases are a text that is no UUID, an empty identifier beside a valid one, an unknown
    // UUID, a single string where an array is expected, an int where a bool is expected, and the
    // misspelt key folders. Only the unknown UUID gets kUnknownFolderError; the rest get
    // InvalidArgs.
    const std::vector<std::pair<QString, QString>> refused{
        {QStringLiteral("{'folder': <['nonsense']>}"), QStringLiteral("InvalidArgs")},
        {QStringLiteral("{'folder': <['%1', '']>}").arg(id), QStringLiteral("InvalidArgs")},
        {QStringLiteral("{'folder': <['%1']>}").arg(QUuid::createUuid().toString(QUuid::WithoutBraces)),
         QLatin1String(ScriptingService::kUnknownFolderError)},
        {QStringLiteral("{'folder': <'%1'>}").arg(id), QStringLiteral("InvalidArgs")},
        {QStringLiteral("{'folder': <['%1']>, 'isVisible': <1>}").arg(id), QStringLiteral("InvalidArgs")},
        {QStringLiteral("{'folders': <['%1']>}").arg(id), QStringLiteral("InvalidArgs")},
    };
    for (const auto &[parameters, errorName] : refused) {
        const CallResult result = setVisibility(parameters);
        EXPECT_NE(result.exitCode, 0) << parameters.toStdString();
        EXPECT_TRUE(result.error.contains(errorName))
            << parameters.toStdString() << ": " << result.error.toStdString();
    }
    // gdbus checks types against the introspection before sending; dbus-send sends what it is given.
    QProcess wrongSignature;
    // The call sends a plain string where the method takes a dictionary. The bus or service must
    // refuse it with an error in the org.freedesktop.DBus.Error space.
    wrongSignature.start(QStringLiteral("dbus-send"),
                         {QStringLiteral("--address=") + m_bus.address(), QStringLiteral("--print-reply"),
                          QStringLiteral("--dest=org.kestrova.Kestrova"),
                          QStringLiteral("/org/kestrova/Kestrova"),
                          QStringLiteral("org.kestrova.Kestrova.FolderActions1.SetFolderVisibility"),
                          QStringLiteral("string:just text")});
    ASSERT_TRUE(testing::processEventsUntil([&] { return wrongSignature.state() == QProcess::NotRunning; }));
    EXPECT_NE(wrongSignature.exitCode(), 0);
    const QByteArray wrongSignatureError = wrongSignature.readAllStandardError();
    EXPECT_TRUE(wrongSignatureError.contains("org.freedesktop.DBus.Error"))
        << wrongSignatureError.toStdString();

    // kMostFolders + 1 copies of the same identifier must be refused even though each one is
    // valid. Only the first 200 characters of the error are printed, because the failing message
    // may echo the long request.
    QStringList many;
    for (std::size_t index = 0; index <= SetFolderVisibilityIntentHandler::kMostFolders; ++index)
        many.append(u'\'' + id + u'\'');
    const CallResult huge = setVisibility(QStringLiteral("{'folder': <[%1]>}").arg(many.join(u',')));
    EXPECT_TRUE(huge.error.contains(QStringLiteral("InvalidArgs"))) << huge.error.left(200).toStdString();

    // With no settings window in this build, ShowSettings fails with kNotAvailableError.
    const CallResult settings = call(QStringLiteral("org.kestrova.Kestrova.Application1.ShowSettings"));
    EXPECT_TRUE(settings.error.contains(QLatin1String(ScriptingService::kNotAvailableError)));

    // None of the refused calls changed the stored list, relaunched, or started a relaunch.
    EXPECT_EQ(Defaults::get(Defaults::Keys::folders()), folders);
    EXPECT_EQ(m_relaunches, 0);
    EXPECT_FALSE(m_service->isRelaunching());
}

// Each method of the given XML as "interface.method(in types)->(out types)".
std::set<QString> methodsOf(const QString &xml) {
    // interface carries over until the next interface element starts. method is cleared at each
    // method's end, so arguments of signals that follow are skipped.
    std::set<QString> methods;
    QXmlStreamReader reader(xml);
    QString interface, method, in, out;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement() && reader.name() == QLatin1String("interface"))
            interface = reader.attributes().value(QLatin1String("name")).toString();
        else if (reader.isStartElement() && reader.name() == QLatin1String("method"))
            method = reader.attributes().value(QLatin1String("name")).toString(), in.clear(), out.clear();
        else if (reader.isStartElement() && reader.name() == QLatin1String("arg") && !method.isEmpty())
            (reader.attributes().value(QLatin1String("direction")) == QLatin1String("out") ? out : in) +=
                reader.attributes().value(QLatin1String("type")).toString();
        else if (reader.isEndElement() && reader.name() == QLatin1String("method")) {
            // Only interfaces named org.kestrova. are kept. This leaves out the standard bus
            // interfaces that a live introspection also lists.
            if (interface.startsWith(QLatin1String("org.kestrova.")))
                methods.insert(QStringLiteral("%1.%2(%3)->(%4)").arg(interface, method, in, out));
            method.clear();
        }
    }
    return methods;
}

// The live introspection and the installed interface files must list the same methods with the
// same in and out types, four in all. The files are read from KESTROVA_INTERFACES_PATH.
TEST_F(ScriptingServiceTest, TheInstalledInterfaceFilesDescribeTheServiceAsItRuns) {
    const CallResult live =
        gdbus({QStringLiteral("introspect"), QStringLiteral("--xml"), QStringLiteral("--dest"),
               QString::fromLatin1(ScriptingService::kServiceName), QStringLiteral("--object-path"),
               QString::fromLatin1(ScriptingService::kObjectPath)});
    ASSERT_EQ(live.exitCode, 0) << live.error.toStdString();
    std::set<QString> installed;
    for (const char *name :
         {"org.kestrova.Kestrova.FolderActions1.xml", "org.kestrova.Kestrova.Application1.xml"}) {
        QFile file(QStringLiteral(KESTROVA_INTERFACES_PATH "/") + QLatin1String(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name;
        // merge moves each file's methods into one set, which is compared whole with the live
        // service.
        installed.merge(methodsOf(QString::fromUtf8(file.readAll())));
    }
    EXPECT_EQ(methodsOf(live.output), installed);
    EXPECT_EQ(installed.size(), 4u);
}

} // namespace
} // namespace kestrova
