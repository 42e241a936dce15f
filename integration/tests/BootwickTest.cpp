// Launch at login through the real autostart file: what the switch shows is what the file says, hand-made
// files are replaced only by turning the switch, and the start-up migration writes nothing there.
#include "integration/ApplicationEntry.h"
#include "integration/Bootwick.h"
#include "integration/DesktopEntry.h"
#include "integration/views/BootwickToggle.h"

#include "platform/defaults/UserDefaults.h"
#include "platform/testing/TemporaryHome.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>

namespace kestrova {
namespace {

// Every test here starts and ends with no user autostart file, so an entry written by one test
// cannot make the switch of the next start as on.
class BootwickTest : public ::testing::Test {
protected:
    // Removing in SetUp as well as in TearDown also clears a file left by a run that stopped
    // midway, which would otherwise make the first isEnabled or isChecked check read on.
    void SetUp() override { QFile::remove(Bootwick::autostartFilePath()); }
    void TearDown() override { QFile::remove(Bootwick::autostartFilePath()); }

    // The folder is created first because QFile::open makes no missing directories. Truncate makes
    // a shorter text replace a longer one whole; without it, bytes of the earlier entry, such as
    // its Exec line, would remain and change what isEnabled reads. The ASSERT_TRUE returns only
    // from this helper, so the calling test goes on.
    static void writeAutostart(const QByteArray &text) {
        QDir().mkpath(QFileInfo(Bootwick::autostartFilePath()).absolutePath());
        QFile file(Bootwick::autostartFilePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }
    // A missing file and an unreadable one both give an empty array, so callers cannot tell them
    // apart from an empty file.
    static QByteArray autostartText() {
        QFile file(Bootwick::autostartFilePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // The test binary's path in the file-name encoding: the form an Exec line needs for isEnabled
    // to count the entry as this program's, while /bin/true reads as another program.
    static QByteArray thisProgram() { return QFile::encodeName(QCoreApplication::applicationFilePath()); }
    // Exit code 0 means desktop-file-validate accepted the file. The result is -1 when the
    // validator does not finish within 30 s or cannot be started, since waitForFinished is false
    // in both cases. This keeps those cases apart from any failure code of its own.
    static int validate(const QString &path) {
        QProcess validator;
        validator.start(QStringLiteral("desktop-file-validate"), {path});
        return validator.waitForFinished(30000) ? validator.exitCode() : -1;
    }
};

// The window must be exposed before mouseClick can reach it. The switch starts unchecked because
// SetUp removed the file.
TEST_F(BootwickTest, TheSwitchWritesAValidEntryForThisProgramAndRemovesIt) {
    Bootwick::Toggle toggle;
    toggle.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&toggle));
    EXPECT_FALSE(toggle.isChecked());
    EXPECT_EQ(toggle.text(), QStringLiteral("Launch at login"));

    // The first click turns launch at login on. The file it writes must pass the validator, and
    // its Exec must split into exactly this program with no arguments.
    QTest::mouseClick(&toggle, Qt::LeftButton);
    EXPECT_TRUE(Bootwick::isEnabled());
    EXPECT_TRUE(toggle.isChecked());
    EXPECT_EQ(validate(Bootwick::autostartFilePath()), 0);
    const auto entry = DesktopEntry::read(Bootwick::autostartFilePath());
    ASSERT_TRUE(entry);
    EXPECT_EQ(DesktopEntry::splitExec(entry->value(QStringLiteral("Exec")).value_or(QString())),
              std::vector<QString>{QCoreApplication::applicationFilePath()});
    EXPECT_EQ(entry->value(QStringLiteral("TryExec")), QCoreApplication::applicationFilePath())
        << "a desktop skips the entry once the program is gone";

    // With no system entry of the same name, turning off removes the file rather than writing one
    // with Hidden=true. Compare TurningOffHidesASystemEntryOfTheSameName.
    QTest::mouseClick(&toggle, Qt::LeftButton);
    EXPECT_FALSE(QFileInfo::exists(Bootwick::autostartFilePath()));
    EXPECT_FALSE(Bootwick::isEnabled());
    EXPECT_FALSE(toggle.isChecked());
}

// Each writeAutostart replaces the whole file, so each check sees only the keys written just
// before it.
TEST_F(BootwickTest, TheStateIsReadFromTheFileAsOthersLeftIt) {
    const QByteArray head = "[Desktop Entry]\nType=Application\nName=Kestrova\n";
    // An argument after this program's path still reads as on.
    writeAutostart(head + "Exec=" + thisProgram() + " --from-login\n");
    EXPECT_TRUE(Bootwick::isEnabled());
    writeAutostart(head + "Exec=" + thisProgram() + "\nHidden=true\n");
    EXPECT_FALSE(Bootwick::isEnabled()) << "hidden";
    writeAutostart(head + "Exec=" + thisProgram() + "\nX-GNOME-Autostart-enabled=false\n");
    EXPECT_FALSE(Bootwick::isEnabled()) << "switched off";
    writeAutostart(head);
    EXPECT_FALSE(Bootwick::isEnabled()) << "no Exec";
    writeAutostart(head + "Exec=/bin/true\n");
    EXPECT_FALSE(Bootwick::isEnabled()) << "another program";
    writeAutostart("not an entry at all");
    EXPECT_FALSE(Bootwick::isEnabled());

    // A new switch shows what the file holds now, not what was last written.
    writeAutostart(head + "Exec=" + thisProgram() + "\n");
    // Each temporary Toggle takes its state from the file when it is built.
    EXPECT_TRUE(Bootwick::Toggle().isChecked());
    QFile::remove(Bootwick::autostartFilePath());
    EXPECT_FALSE(Bootwick::Toggle().isChecked());
}

// The autostart path is made a symbolic link to a hand-made entry in another folder, one that
// starts a different program.
TEST_F(BootwickTest, HandMadeEntriesStayUntilTheSwitchIsTurnedAndLinksAreReplacedNotFollowed) {
    QTemporaryDir elsewhere;
    const QString target = elsewhere.filePath(QStringLiteral("mine.desktop"));
    QFile targetFile(target);
    ASSERT_TRUE(targetFile.open(QIODevice::WriteOnly));
    targetFile.write("[Desktop Entry]\nType=Application\nName=Mine\nExec=/bin/true\n");
    targetFile.close();
    QDir().mkpath(QFileInfo(Bootwick::autostartFilePath()).absolutePath());
    ASSERT_TRUE(QFile::link(target, Bootwick::autostartFilePath()));

    // The start-up migration leaves the link in place. It still records Bootwick__hasMigrated as
    // true in the user defaults, so it counts as done.
    Bootwick::migrateIfNeeded();
    EXPECT_TRUE(QFileInfo(Bootwick::autostartFilePath()).isSymLink()) << "start-up leaves it alone";
    EXPECT_EQ(platform::UserDefaults::standard()->object(QStringLiteral("Bootwick__hasMigrated")),
              platform::PropertyListValue(true));

    // Turning the switch on replaces the link with a regular file instead of writing through it.
    // The target read back below must still hold Exec=/bin/true.
    Bootwick::setEnabled(true);
    EXPECT_FALSE(QFileInfo(Bootwick::autostartFilePath()).isSymLink());
    EXPECT_TRUE(Bootwick::isEnabled());
    ASSERT_TRUE(targetFile.open(QIODevice::ReadOnly));
    EXPECT_TRUE(targetFile.readAll().contains("Exec=/bin/true")) << "the link's target is untouched";

    // The entry is edited to lack Exec, which reads as off. Turning the switch on again, when it
    // was on already, must still rewrite the entry and not skip the write.
    writeAutostart("[Desktop Entry]\nType=Application\nName=Edited\n");
    Bootwick::setEnabled(true);
    EXPECT_TRUE(Bootwick::isEnabled()) << "turning it on writes the entry afresh";
}

TEST_F(BootwickTest, TurningOffHidesASystemEntryOfTheSameName) {
    // XDG_CONFIG_DIRS is used here as a single folder. The entry written there has the same file
    // name as the user's autostart entry and names this program.
    const QString systemFolder = qEnvironmentVariable("XDG_CONFIG_DIRS") + QStringLiteral("/autostart");
    QDir().mkpath(systemFolder);
    const QString systemEntry = systemFolder + QStringLiteral("/org.kestrova.Kestrova.desktop");
    QFile file(systemEntry);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[Desktop Entry]\nType=Application\nName=Kestrova\nExec=" + thisProgram() + "\n");
    file.close();

    // Turning off while a system entry of that name exists writes a user entry with Hidden=true.
    // Under the autostart rules, a user entry shadows the system entry of the same name, and
    // simply removing the user file would let the system entry start the program.
    Bootwick::setEnabled(false);
    const auto entry = DesktopEntry::read(Bootwick::autostartFilePath());
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->booleanValue(QStringLiteral("Hidden")), true);
    EXPECT_EQ(validate(Bootwick::autostartFilePath()), 0);
    EXPECT_FALSE(Bootwick::isEnabled());
    // TearDown removes only the user file, so the system entry is removed here to keep it from
    // reaching other tests.
    QFile::remove(systemEntry);
}

// subscribe calls back at once with the current value, hence one element before any write. The
// three writes include a repeated true, and each one is announced: willChange fires three times
// and the subscriber gets all three values, with no skipping of repeats.
TEST_F(BootwickTest, EveryWriteIsAnnouncedAndSubscribersStartWithTheCurrentValue) {
    QSignalSpy willChange(&Bootwick::Observable::shared(), &Bootwick::Observable::willChange);
    std::vector<bool> received;
    const auto subscription = Bootwick::subscribe([&](bool value) { received.push_back(value); });
    ASSERT_EQ(received.size(), 1u);
    Bootwick::setEnabled(true);
    Bootwick::setEnabled(true);
    Bootwick::setEnabled(false);
    EXPECT_EQ(willChange.count(), 3);
    EXPECT_EQ(std::vector<bool>(received.begin() + 1, received.end()),
              (std::vector<bool>{true, true, false}));
    // A subscriber added later starts with the value written last.
    std::vector<bool> late;
    const auto lateSubscription = Bootwick::subscribe([&](bool value) { late.push_back(value); });
    EXPECT_EQ(late, std::vector<bool>{false}) << "the last value written";
}

// TemporaryHome sends the launcher and icon to a throwaway home. A launcher rewritten by hand
// survives a second installIfNeeded, which still reports success.
TEST(ApplicationEntryTest, AFirstRunInstallsALauncherAndIconAndLeavesExistingOnesAlone) {
    testing::TemporaryHome home;
    ASSERT_TRUE(ApplicationEntry::installIfNeeded());
    QProcess validator;
    validator.start(QStringLiteral("desktop-file-validate"), {ApplicationEntry::launcherFilePath()});
    ASSERT_TRUE(validator.waitForFinished(30000));
    EXPECT_EQ(validator.exitCode(), 0) << validator.readAllStandardOutput().toStdString();
    const auto entry = DesktopEntry::read(ApplicationEntry::launcherFilePath());
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->value(QStringLiteral("Icon")), QStringLiteral("org.kestrova.Kestrova"));
    EXPECT_EQ(DesktopEntry::splitExec(entry->value(QStringLiteral("Exec")).value_or(QString())),
              std::vector<QString>{QCoreApplication::applicationFilePath()});
    QFile icon(ApplicationEntry::iconFilePath());
    ASSERT_TRUE(icon.open(QIODevice::ReadOnly));
    EXPECT_TRUE(icon.readAll().startsWith("<svg"));

    QFile launcher(ApplicationEntry::launcherFilePath());
    ASSERT_TRUE(launcher.open(QIODevice::WriteOnly | QIODevice::Truncate));
    launcher.write("[Desktop Entry]\nType=Application\nName=My own\nExec=/bin/true\n");
    launcher.close();
    ASSERT_TRUE(ApplicationEntry::installIfNeeded());
    EXPECT_EQ(DesktopEntry::read(ApplicationEntry::launcherFilePath())->value(QStringLiteral("Name")),
              QStringLiteral("My own"));
}

// An installed program finds its own launcher entry in the data folder of its prefix, wherever the prefix
// is, and leaves the user's data folder alone; the same program without that entry beside it (a build
// folder) writes the launcher entry naming it, and the icon.
TEST(ApplicationEntryTest, AnInstalledProgramWritesNoLauncherOrIconOfItsOwn) {
    testing::TemporaryHome home;
    // A prefix containing a space tests that the path survives in the Exec line written below, as
    // splitExec must give it back whole.
    const QString prefix = home.path() + QStringLiteral("/opt/with space");
    const QString program = prefix + QStringLiteral("/bin/kestrova");
    const QString installedEntry =
        QDir::cleanPath(prefix + QStringLiteral("/bin/" KESTROVA_DATA_FROM_PROGRAM
                                                "/applications/org.kestrova.Kestrova.desktop"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(installedEntry).absolutePath()));
    QFile entryFile(installedEntry);
    ASSERT_TRUE(entryFile.open(QIODevice::WriteOnly));
    entryFile.write("[Desktop Entry]\nType=Application\nName=Kestrova\nExec=kestrova\n");
    entryFile.close();

    // With that entry beside the program, installIfNeeded succeeds while writing neither launcher
    // nor icon into the user's data folder.
    EXPECT_TRUE(ApplicationEntry::isInstalledProgram(program));
    ASSERT_TRUE(ApplicationEntry::installIfNeeded(program));
    EXPECT_FALSE(QFileInfo::exists(ApplicationEntry::launcherFilePath()));
    EXPECT_FALSE(QFileInfo::exists(ApplicationEntry::iconFilePath()));

    // An earlier build wrote its entry under the installed entry's name, which shadows that one: it goes.
    const QString userFolder = home.dataHome() + QStringLiteral("/applications/");
    ASSERT_TRUE(QDir().mkpath(userFolder));
    DesktopEntry earlier;
    earlier.setValue(QStringLiteral("Type"), QStringLiteral("Application"));
    earlier.setValue(QStringLiteral("Name"), QStringLiteral("Kestrova"));
    // execFor(program) gives the same Exec this program would write for itself. This makes the
    // entry count as one an earlier build of it left.
    earlier.setValue(QStringLiteral("Exec"), DesktopEntry::execFor(program));
    ASSERT_TRUE(earlier.write(userFolder + QStringLiteral("org.kestrova.Kestrova.desktop")));

    // Without the installed entry, the program counts as a build. Installing then removes the
    // earlier entry that would shadow the installed one, and writes only the .build.desktop file.
    ASSERT_TRUE(QFile::remove(installedEntry));
    EXPECT_FALSE(ApplicationEntry::isInstalledProgram(program));
    ASSERT_TRUE(ApplicationEntry::installIfNeeded(program));
    EXPECT_EQ(QDir(userFolder).entryList(QDir::Files),
              QStringList{QStringLiteral("org.kestrova.Kestrova.build.desktop")})
        << "the installed entry's name is left to the installed program";
    const auto written = DesktopEntry::read(ApplicationEntry::launcherFilePath());
    ASSERT_TRUE(written);
    EXPECT_EQ(DesktopEntry::splitExec(written->value(QStringLiteral("Exec")).value_or(QString())),
              std::vector<QString>{program});
    // The Name includes the folder that holds the program, here the prefix's bin folder with its
    // space.
    EXPECT_EQ(written->value(QStringLiteral("Name")),
              QStringLiteral("Kestrova (build in %1/bin)").arg(prefix));
    EXPECT_TRUE(QFileInfo::exists(ApplicationEntry::iconFilePath()));

    // The user's own entry under that name starts another program: it stays.
    earlier.setValue(QStringLiteral("Exec"), QStringLiteral("/usr/bin/true"));
    ASSERT_TRUE(earlier.write(userFolder + QStringLiteral("org.kestrova.Kestrova.desktop")));
    ASSERT_TRUE(ApplicationEntry::installIfNeeded(program));
    EXPECT_TRUE(QFileInfo::exists(userFolder + QStringLiteral("org.kestrova.Kestrova.desktop")));
}

// What sits at the autostart path is the user's (or anyone's): a FIFO or a link to one must not freeze the
// switch, and only a regular file of entry size, reached directly or through a link, is read.
TEST_F(BootwickTest, OnlyARegularFileOfEntrySizeIsReadAndAFifoNeverBlocks) {
    // The FIFO is made beside the path and then moved or linked onto it, so each case below puts a
    // different kind of non-regular file at the autostart path.
    const QString path = Bootwick::autostartFilePath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QByteArray fifo = QFile::encodeName(path + QStringLiteral(".fifo"));
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    // isEnabled runs on another thread so that a blocking open or read fails the check after 10 s
    // instead of hanging the whole run. When it does hang, a writer's open and close lets the FIFO
    // reader finish. Otherwise answer.get(), and the future's destructor, would wait forever.
    const auto readsWithoutBlocking = [&](const char *what) {
        auto answer = std::async(std::launch::async, [] { return Bootwick::isEnabled(); });
        const bool answered = answer.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
        if (!answered) {
            // Let the stuck reader go: a writer that opens and closes gives it an end of file.
            const int writer = ::open(fifo.constData(), O_WRONLY | O_NONBLOCK);
            if (writer >= 0)
                ::close(writer);
        }
        EXPECT_TRUE(answered) << what;
        // None of the cases may read as on, even when the read does finish.
        EXPECT_FALSE(answer.get()) << what;
    };
    ASSERT_TRUE(QFile::rename(QFile::decodeName(fifo), path));
    readsWithoutBlocking("a FIFO at the path");
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(QFile::decodeName(fifo), path));
    readsWithoutBlocking("a link to a FIFO");
    ASSERT_TRUE(QFile::remove(path));
    // Reading /dev/zero never reaches end of file. Only refusing anything but a regular file keeps
    // this case from reading without end.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), path));
    readsWithoutBlocking("a link to a device");
    ASSERT_TRUE(QFile::remove(path));
    QFile::remove(QFile::decodeName(fifo));

    // A good entry reached through a link reads as on; the same entry padded past 1 MiB is no entry.
    Bootwick::setEnabled(true);
    const QByteArray entry = autostartText();
    const QString real = path + QStringLiteral(".real");
    ASSERT_TRUE(QFile::rename(path, real));
    ASSERT_TRUE(QFile::link(real, path));
    EXPECT_TRUE(Bootwick::isEnabled());
    ASSERT_TRUE(QFile::remove(path));
    QFile::remove(real);
    // A comment line of 1 << 20 = 1,048,576 'x' bytes pushes the otherwise valid entry past 1 MiB,
    // so it must read as off.
    writeAutostart(entry + "# " + QByteArray(1 << 20, 'x') + "\n");
    EXPECT_FALSE(Bootwick::isEnabled());
}

} // namespace
} // namespace kestrova
