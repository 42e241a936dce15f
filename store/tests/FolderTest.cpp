/*
 * Tests how Folder values are written to and read from the "folders" key: the exact JSON text,
 * tolerant decoding that drops bad records, unknown enum texts and unknown members kept across
 * rewrites, and a list decoded on another thread. Further tests cover title and icon rules, the
 * other keys' defaults and the subfolder sort order dictionary. The fixture resets the folders key
 * around each test. Tests that touch other keys reset those keys themselves. Raw stored texts are
 * written through the suite directly so that damaged or foreign records can be placed.
 */
#include "store/DecodedFolders.h"
#include "store/DefaultsKeys.h"
#include "store/Folder.h"
#include "store/UnknownFolderValues.h"

#include "foundation/files/FileUrl.h"
#include "foundation/files/WellKnownFolders.h"
#include "foundation/testing/ReportedErrors.h"
#include "platform/alerts/Alert.h"
#include "platform/defaults/KeyedArchive.h"
#include "store/BookmarkData.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <thread>

#include <sys/stat.h>
#include <unistd.h>

using namespace kestrova;
using platform::PropertyListValue;

namespace {

// A fixed identifier lets the expected JSON text spell it out.
const QUuid kId = QUuid::fromString(QStringLiteral("{6ba7b810-9dad-11d1-80b4-00c04fd430c8}"));
// The upper-case form that toJson writes, as the expected texts show; lower-case input is checked
// to read too.
const char *kIdText = "6BA7B810-9DAD-11D1-80B4-00C04FD430C8";
// Bytes whose Base64 form has slashes, which stored JSON writes as "\/".
const QByteArray kBookmarkBytes("\xff\xfe\xfd", 3);

class FolderTest : public ::testing::Test {
protected:
    // Resetting both before and after keeps one test's stored list from reaching the next.
    void SetUp() override { Defaults::Keys::folders().reset(); }
    void TearDown() override { Defaults::Keys::folders().reset(); }

    // Writes the array of texts as is, bypassing Folder's encoding, so a test can store records no
    // current Folder would produce.
    static void storeTexts(const QStringList &texts) {
        PropertyListValue::Array array;
        for (const QString &text : texts)
            array.push_back(PropertyListValue(text));
        Defaults::Keys::folders().suite()->setObject(PropertyListValue(array), QStringLiteral("folders"));
    }
    static std::optional<PropertyListValue> stored() {
        // The raw stored object, for comparing exact stored form rather than decoded folders.
        return Defaults::Keys::folders().suite()->object(QStringLiteral("folders"));
    }
    // A stored record with all defaults, with `replace` put over its members.
    static QString record(const Json &replace = Json::object(), const std::vector<std::string> &drop = {}) {
        // Starting from a default Folder's own JSON gives every required member; for example
        // record({}, {"keepFoldersOnTop"}) yields a record lacking one required member.
        Json json = Folder(kId, SandboxURLBookmark(kBookmarkBytes)).toJson();
        for (const auto &[key, value] : replace.items())
            json[key] = value;
        for (const auto &key : drop)
            json.erase(key);
        return QString::fromStdString(JsonText::encode(json));
    }
};

platform::Image smallImage() {
    // A one-pixel image keeps the archived form short while still exercising the image path.
    QImage pixels(1, 1, QImage::Format_ARGB32);
    pixels.fill(Qt::red);
    // Dereferences fromQImage's result, relying on it succeeding for this image.
    return *platform::Image::fromQImage(pixels);
}

std::string escapedBase64(const QByteArray &bytes) {
    // Mirrors the "\/" escaping the stored JSON text uses, so expected text built from archives
    // matches byte for byte.
    return bytes.toBase64().replace("/", "\\/").toStdString();
}

} // namespace

TEST_F(FolderTest, StoredJsonForm) {
    const Folder plain(kId, SandboxURLBookmark(kBookmarkBytes));
    // Each folder is stored as one JSON text inside an array under "folders".
    Defaults::set(Defaults::Keys::folders(), {plain});
    const auto storedList = stored();
    ASSERT_TRUE(storedList);
    const auto &texts = *storedList->getIf<PropertyListValue::Array>();
    ASSERT_EQ(texts.size(), 1u);
    // Members are written in a fixed order, and optional members left unset (custom title, item
    // limit, colours, image) are left out entirely.
    EXPECT_EQ(
        texts[0].getIf<QString>()->toStdString(),
        std::string(R"({"id":")") + kIdText + R"(","urlBookmark":"\/\/79","menuBarItemStyle":"icon",)" +
            R"("showTitleInMenu":true,"fileIconSize":"small","sortOrder":"name","keepFoldersOnTop":true,)" +
            R"("isVisible":true,"showHiddenItems":false,"iconType":"symbol",)" +
            R"("isUserSuppliedIconTemplate":true,"showOpenWithMenuForFolders":false})");

    // Every member is moved off its default so that each one appears in the text.
    Folder full = plain;
    full.customTitle = QStringLiteral("Wörk \"1\"");
    full.customIconName = QStringLiteral("doc.fill");
    full.menuBarItemStyle = Folder::MenuBarItemStyle::iconAndTitle;
    full.showTitleInMenu = false;
    full.fileIconSize = Folder::FileIconSize::large;
    full.sortOrder = Folder::SortOrder::dateModified;
    full.keepFoldersOnTop = false;
    full.isVisible = false;
    // A limit of zero is written as 0 and read back as 0, not as absent.
    full.itemLimit = 0;
    full.showHiddenItems = true;
    full.iconType = MenuBarItemIcon::Kind::custom;
    full.lightColor = platform::Color(0.1, 0.2, 0.3, 1);
    // Components outside 0 to 1 go through the keyed archive and round-trip unchanged.
    full.darkColor = platform::Color(1.5, 0, -0.25, 0.5);
    full.userSuppliedIcon = smallImage();
    full.isUserSuppliedIconTemplate = false;
    full.showOpenWithMenuForFolders = true;
    // Optional members take their places between the required ones; colours and the image are
    // Base64 of their keyed archives.
    EXPECT_EQ(
        JsonText::encode(full.toJson()),
        std::string(R"({"id":")") + kIdText + R"(","urlBookmark":"\/\/79","customTitle":"Wörk \"1\"",)" +
            R"("customIconName":"doc.fill","menuBarItemStyle":"iconAndTitle","showTitleInMenu":false,)" +
            R"("fileIconSize":"large","sortOrder":"dateModified","keepFoldersOnTop":false,"isVisible":false,)" +
            R"("itemLimit":0,"showHiddenItems":true,"iconType":"custom","lightColor":")" +
            escapedBase64(platform::KeyedArchive::archive(*full.lightColor)) + R"(","darkColor":")" +
            escapedBase64(platform::KeyedArchive::archive(*full.darkColor)) + R"(","userSuppliedIcon":")" +
            escapedBase64(platform::KeyedArchive::archive(*full.userSuppliedIcon)) +
            R"(","isUserSuppliedIconTemplate":false,"showOpenWithMenuForFolders":true})");

    // The round trip through the key must give back equal folders.
    Defaults::set(Defaults::Keys::folders(), {plain, full});
    const auto back = Defaults::get(Defaults::Keys::folders());
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0], plain);
    EXPECT_EQ(back[1], full);
    // Hash agrees with equality for the read-back folder and tells these two apart.
    EXPECT_EQ(std::hash<Folder>{}(back[1]), std::hash<Folder>{}(full));
    EXPECT_NE(std::hash<Folder>{}(plain), std::hash<Folder>{}(full));
    EXPECT_EQ(back[1].itemLimit, std::optional<std::int64_t>(0));
    // Lower-case identifiers are read too.
    const auto lower = decodeJsonValue<Folder>(
        record({{"id", QString::fromLatin1(kIdText).toLower().toStdString()}}).toStdString());
    ASSERT_TRUE(lower);
    EXPECT_EQ(lower->id, kId);
}

TEST_F(FolderTest, TolerantReadingOfTheStoredList) {
    const QByteArray colourAsImage = platform::KeyedArchive::archive(platform::Color(1, 0, 0)).toBase64();
    // Fourteen texts are stored; only the four marked 0 to 3 survive, in stored order.
    const QStringList texts = {
        // 0: written before the tolerant members existed
        record({}, {"isVisible", "showHiddenItems", "iconType", "isUserSuppliedIconTemplate",
                    "showOpenWithMenuForFolders"}),
        // dropped: a required member is missing
        record({}, {"keepFoldersOnTop"}),
        // 1: null tolerant members keep their defaults; a newer build's members are ignored
        record({{"isVisible", nullptr},
                {"iconType", nullptr},
                {"badge", {{"count", 3}}},
                {"sortOrder", "kind"}}),
        // dropped: wrong kinds, damaged or mistyped archives, a bad identifier
        record({{"isVisible", "yes"}}),
        record({{"lightColor", "AAAA"}}),
        record({{"userSuppliedIcon", colourAsImage.toStdString()}}),
        record({{"itemLimit", 1.5}}),
        record({{"urlBookmark", "not base64!"}}),
        record({{"id", "not-a-uuid"}}),
        QStringLiteral("not json at all"),
        QStringLiteral(""),
        QStringLiteral("[1,2]"),
        // 2: two records in one text give the first
        record({{"customTitle", "first"}}) + QLatin1Char(',') + record({{"customTitle", "second"}}),
        // 3: a negative limit and bookmark bytes that are no bookmark are still stored as they are
        record({{"itemLimit", -5},
                {"urlBookmark", QByteArray("random \x01\x02 bytes").toBase64().toStdString()}}),
    };
    // Stored directly, so decoding sees the texts exactly as given.
    storeTexts(texts);
    const auto before = stored();

    const auto folders = Defaults::get(Defaults::Keys::folders());
    // Dropped records leave no gap, so indexes follow surviving texts.
    ASSERT_EQ(folders.size(), 4u);
    EXPECT_TRUE(folders[0].isVisible);
    EXPECT_FALSE(folders[0].showHiddenItems);
    EXPECT_EQ(folders[0].iconType, MenuBarItemIcon::Kind::symbol);
    EXPECT_TRUE(folders[0].isUserSuppliedIconTemplate);
    EXPECT_FALSE(folders[0].showOpenWithMenuForFolders);
    EXPECT_TRUE(folders[1].isVisible);
    EXPECT_EQ(folders[1].sortOrder, Folder::SortOrder::kind);
    EXPECT_EQ(folders[2].customTitle, QStringLiteral("first"));
    EXPECT_EQ(folders[3].itemLimit, std::optional<std::int64_t>(-5));
    // The stored limit of -5 stays as is but takes effect as 0; with no limit the effective limit
    // is also absent.
    EXPECT_EQ(folders[3].effectiveItemLimit(), std::optional<std::int64_t>(0));
    EXPECT_EQ(folders[0].effectiveItemLimit(), std::nullopt);

    // Reading (and using) the folders rewrites nothing.
    kestrova::testing::ReportedErrors reports;
    for (const Folder &folder : folders)
        EXPECT_FALSE(folder.title().isEmpty());
    // Reading, titles included, must leave the stored array exactly as it was.
    EXPECT_EQ(stored(), before);

    // A stored value that is not a list of texts reads as no folders.
    Defaults::Keys::folders().suite()->setObject(PropertyListValue(QStringLiteral("folders")),
                                                 QStringLiteral("folders"));
    EXPECT_TRUE(Defaults::get(Defaults::Keys::folders()).empty());
    // Both an absent value and a non-array value give no list, which the key reads as empty.
    EXPECT_EQ(Folder::decodeFolderList(std::nullopt), std::nullopt);
    EXPECT_EQ(Folder::decodeFolderList(PropertyListValue(QStringLiteral("x"))), std::nullopt);
}

// A text of an enumeration that names no case (a newer version's) keeps the folder: the member reads as its
// default, and the text goes back to the file as it was until the user picks another value.
TEST_F(FolderTest, AnUnknownCaseReadsAsTheDefaultAndIsWrittenBackUntilChanged) {
    // Only the first two records survive: unknown case texts, the empty one included, keep a
    // record, while a number or a null for an enum member drops it.
    storeTexts({
        record({{"sortOrder", "bogusOrder"},
                {"menuBarItemStyle", "iconAndBadge"},
                {"fileIconSize", ""},
                {"iconType", "dateAdded2"}}),
        record({{"sortOrder", "dateAdded2"}, {"customTitle", "second"}}),
        // Still dropped: a value that is not text at all, and a required one that is null.
        record({{"sortOrder", 3}}),
        record({{"menuBarItemStyle", nullptr}}),
    });
    auto folders = Defaults::get(Defaults::Keys::folders());
    ASSERT_EQ(folders.size(), 2u);
    // Each unknown text reads as that member's default case.
    EXPECT_EQ(folders[0].sortOrder, Folder::SortOrder::name);
    EXPECT_EQ(folders[0].menuBarItemStyle, Folder::MenuBarItemStyle::icon);
    EXPECT_EQ(folders[0].fileIconSize, Folder::FileIconSize::small);
    EXPECT_EQ(folders[0].iconType, MenuBarItemIcon::Kind::symbol);
    EXPECT_EQ(folders[1].sortOrder, Folder::SortOrder::name);
    EXPECT_EQ(folders[1].customTitle, QStringLiteral("second"));
    // The user is told of each text once, whatever launches follow.
    const auto notice = UnknownFolderValues::noticeOfUntold(folders);
    ASSERT_TRUE(notice);
    // The line form: title, setting name, stored text, and the default it is read as.
    EXPECT_TRUE(
        notice->informativeText.contains(QStringLiteral("the sort order “bogusOrder” is used as Name")))
        << notice->informativeText.toStdString();
    // The same folders a second time give nothing, as every line now counts as told.
    EXPECT_FALSE(UnknownFolderValues::noticeOfUntold(folders));

    // Another member changed keeps the texts; the member the user changed takes the new value.
    folders[0].customTitle = QStringLiteral("renamed");
    // Choosing a case for the member replaces its unknown text.
    folders[1].sortOrder = Folder::SortOrder::kind;
    Defaults::set(Defaults::Keys::folders(), folders);
    const auto written = stored();
    const auto *texts = written ? written->getIf<PropertyListValue::Array>() : nullptr;
    ASSERT_TRUE(texts && texts->size() == 2);
    const auto first = JsonText::decode(texts->at(0).getIf<QString>()->toUtf8());
    const auto second = JsonText::decode(texts->at(1).getIf<QString>()->toUtf8());
    ASSERT_TRUE(first && second);
    EXPECT_EQ((*first)["sortOrder"], "bogusOrder");
    EXPECT_EQ((*first)["menuBarItemStyle"], "iconAndBadge");
    // The empty text is kept too, not treated as absent.
    EXPECT_EQ((*first)["fileIconSize"], "");
    EXPECT_EQ((*first)["iconType"], "dateAdded2");
    EXPECT_EQ((*first)["customTitle"], "renamed");
    EXPECT_EQ((*second)["sortOrder"], "kind");
    // Read back, the chosen case now holds.
    EXPECT_EQ(Defaults::get(Defaults::Keys::folders())[1].sortOrder, Folder::SortOrder::kind);
}

// The list decoded on another thread is what the main thread takes while it is still stored; a change stored
// meanwhile (or a stored value that is no list) is what it gets instead.
TEST_F(FolderTest, AListDecodedAheadIsTakenOnlyWhileItIsStillStored) {
    const Folder first(QUuid::createUuid(), SandboxURLBookmark(kBookmarkBytes));
    Folder second(QUuid::createUuid(), SandboxURLBookmark(kBookmarkBytes));
    second.customTitle = QStringLiteral("second");
    Defaults::set(Defaults::Keys::folders(), {first, second});
    // Decodes on a separate thread and joins before moving the result out; the optional lets the
    // thread assign into it.
    const auto readOnAnotherThread = [] {
        std::optional<DecodedFolders> decoded;
        std::thread([&decoded] { decoded = DecodedFolders::read(); }).join();
        return std::move(*decoded);
    };

    // Storage unchanged since decoding, so take gives the decoded list.
    EXPECT_EQ(readOnAnotherThread().take(), (std::vector<Folder>{first, second}));

    // Decoded before the change below, so its list is stale.
    DecodedFolders stale = readOnAnotherThread();
    second.customTitle = QStringLiteral("renamed");
    Defaults::set(Defaults::Keys::folders(), {second});
    // A change stored after decoding wins: take yields the newly stored single folder.
    EXPECT_EQ(std::move(stale).take(), std::vector<Folder>{second});

    DecodedFolders removed = readOnAnotherThread();
    Defaults::Keys::folders().suite()->setObject(PropertyListValue(QStringLiteral("folders")),
                                                 QStringLiteral("folders"));
    // A stored value that is no list gives no folders even though a list was decoded.
    EXPECT_TRUE(std::move(removed).take().empty());
}

TEST_F(FolderTest, WhatANewerVersionWroteSurvivesARewrite) {
    // Two records with members this version does not know; one change to the other folder rewrites both.
    storeTexts({record({{"badge", {{"count", 3}, {"list", {1, "x", nullptr}}}}, {"tint", "0.5"}}),
                record({{"id", "7A11C9E2-0D5C-4C7E-9F0B-2B1D7C1E3A44"}, {"pinned", true}})});
    auto folders = Defaults::get(Defaults::Keys::folders());
    ASSERT_EQ(folders.size(), 2u);
    // Only the second folder changes, yet setting the list rewrites both texts.
    folders[1].isVisible = false;
    Defaults::set(Defaults::Keys::folders(), folders);

    const auto written = stored();
    ASSERT_TRUE(written && written->is<PropertyListValue::Array>());
    const auto &texts = *written->getIf<PropertyListValue::Array>();
    ASSERT_EQ(texts.size(), 2u);
    const std::string first = texts[0].getIf<QString>()->toStdString();
    const std::string second = texts[1].getIf<QString>()->toStdString();
    // Unknown members are written back verbatim, nesting and null included.
    EXPECT_NE(first.find(R"("badge":{"count":3,"list":[1,"x",null]})"), std::string::npos) << first;
    EXPECT_NE(first.find(R"("tint":"0.5")"), std::string::npos) << first;
    EXPECT_NE(second.find(R"("pinned":true)"), std::string::npos) << second;
    EXPECT_NE(second.find(R"("isVisible":false)"), std::string::npos) << second;
    // A member this version knows is never written twice, whatever the kept members say.
    EXPECT_EQ(Json::parse(second).count("isVisible"), 1u);
    // The rewritten list reads back equal to what was set.
    EXPECT_EQ(Defaults::get(Defaults::Keys::folders()), folders);
}

TEST_F(FolderTest, TitleAndSymbolRules) {
    kestrova::testing::ReportedErrors reports;
    QTemporaryDir temporary;
    ASSERT_TRUE(temporary.isValid());
    // The byte form of the path, so names that are not valid UTF-8 can be built.
    const QByteArray root = QFile::encodeName(temporary.path());
    ASSERT_TRUE(QDir().mkpath(temporary.filePath(QStringLiteral("Projects"))));
    // Bookmarks of real directories, so titles come from actual folder names.
    const auto bookmarkOf = [](const QByteArray &path) {
        return SandboxURLBookmark(BookmarkData::create(url::fromLocalPath(path, true)));
    };

    Folder projects(QUuid::createUuid(), bookmarkOf(root + "/Projects"));
    EXPECT_EQ(projects.title(), QStringLiteral("Projects"));
    // A custom title of only whitespace is ignored and the folder name is used.
    projects.customTitle = QStringLiteral(" \t\n ");
    EXPECT_EQ(projects.title(), QStringLiteral("Projects"));
    projects.customTitle = QStringLiteral(" Mine ");
    // A non-blank custom title is used untrimmed, spaces included.
    EXPECT_EQ(projects.title(), QStringLiteral(" Mine "));
    // A folder with no special default gets folder.fill, and a blank custom icon name falls back
    // to it.
    EXPECT_EQ(projects.iconName(), QStringLiteral("folder.fill"));
    projects.customIconName = QStringLiteral("  ");
    EXPECT_EQ(projects.iconName(), QStringLiteral("folder.fill"));

    // A name that is not valid UTF-8 still has a title.
    const QByteArray oddName = root + "/caf\xe9";
    // mkdir takes the raw bytes, creating a name QString cannot hold as is.
    ASSERT_EQ(::mkdir(oddName.constData(), 0700), 0);
    Folder odd(QUuid::createUuid(), bookmarkOf(oddName));
    EXPECT_FALSE(odd.title().isEmpty());
    // Not the placeholder title that a bookmark with no URL gets.
    EXPECT_NE(odd.title(), QStringLiteral("<Unknown Title>"));
    ::rmdir(oddName.constData());

    // A folder that is gone keeps the name and symbol it was made with; a bookmark with no URL has neither.
    ASSERT_TRUE(QDir().mkpath(temporary.filePath(QStringLiteral("Gone"))));
    // Bookmarked while it exists, then removed, so it no longer resolves.
    Folder gone(QUuid::createUuid(), bookmarkOf(root + "/Gone"));
    ASSERT_TRUE(QDir(temporary.filePath(QStringLiteral("Gone"))).removeRecursively());
    EXPECT_FALSE(gone.urlBookmark.url());
    // The title comes from the name the bookmark was made with.
    EXPECT_EQ(gone.title(), QStringLiteral("Gone"));
    // Bytes that are no bookmark: no URL at all, so the placeholder title and no default icon.
    Folder nowhere(QUuid::createUuid(), SandboxURLBookmark(QByteArray("\x00\x01garbage", 9)));
    EXPECT_EQ(nowhere.title(), QStringLiteral("<Unknown Title>"));
    EXPECT_EQ(nowhere.defaultIconName(), std::nullopt);
    EXPECT_EQ(nowhere.iconName(), QStringLiteral("folder.fill"));
    // Reported once, however often the folder is drawn.
    EXPECT_EQ(reports.errors().size(), 1);
    EXPECT_EQ(reports.descriptions(), QStringLiteral("originalURL for bookmark is `nil`"));

    const QUrl home = url::realHomeDirectory();
    const auto inHome = [&home](const char *name) {
        return url::appendingPathComponent(home, QString::fromLatin1(name), true);
    };
    // Default icons are chosen by which well-known folder the URL names.
    EXPECT_EQ(Folder::defaultIconName(home), QStringLiteral("house.fill"));
    EXPECT_EQ(Folder::defaultIconName(url::downloadsDirectory()), QStringLiteral("arrow.down.circle"));
    EXPECT_EQ(Folder::defaultIconName(url::documentsDirectory()), QStringLiteral("doc.fill"));
    EXPECT_EQ(Folder::defaultIconName(url::userApplicationsDirectory()), QStringLiteral("app"));
    EXPECT_EQ(Folder::defaultIconName(inHome("dev")), QStringLiteral("hammer.fill"));
    // The match on "dev" in the home folder ignores case.
    EXPECT_EQ(Folder::defaultIconName(inHome("Dev")), QStringLiteral("hammer.fill"));
    EXPECT_EQ(Folder::defaultIconName(inHome("Projects")), QStringLiteral("folder.fill"));
    // Only the folder itself, not something inside it or a file of that name.
    EXPECT_EQ(Folder::defaultIconName(url::appendingPathComponent(inHome("dev"), QStringLiteral("x"), true)),
              QStringLiteral("folder.fill"));
    EXPECT_EQ(Folder::defaultIconName(url::appendingPathComponent(home, QStringLiteral("dev"), false)),
              QStringLiteral("folder.fill"));

    // Images: the symbol size rule, the fallback symbol and the user's picture.
    const auto symbolOf = [](const Folder &folder) {
        const MenuBarItemImage image = folder.nsImage();
        return image.symbol() ? std::pair{image.symbol()->name(), image.symbol()->pointSize()}
                              : std::pair{QString(), qreal(0)};
    };
    projects.customIconName = QStringLiteral("made.up.circle");
    // An unknown symbol falls back to folder.fill, yet the size follows the requested name:
    // "made.up.circle" gives 16, "made.up" gives 14.
    EXPECT_EQ(symbolOf(projects), (std::pair{QStringLiteral("folder.fill"), qreal(16)}));
    projects.customIconName = QStringLiteral("made.up");
    EXPECT_EQ(symbolOf(projects), (std::pair{QStringLiteral("folder.fill"), qreal(14)}));
    projects.customIconName = QStringLiteral("arrow.down.circle");
    EXPECT_EQ(symbolOf(projects), (std::pair{QStringLiteral("arrow.down.circle"), qreal(16)}));
    projects.iconType = MenuBarItemIcon::Kind::custom;
    // Custom kind without a picture shows questionmark.app.fill.
    EXPECT_EQ(symbolOf(projects), (std::pair{QStringLiteral("questionmark.app.fill"), qreal(16)}));
    projects.userSuppliedIcon = smallImage();
    projects.isUserSuppliedIconTemplate = false;
    ASSERT_TRUE(projects.nsImage().customImage());
    // With a picture, the image is the user's, and the template flag set to false is respected.
    EXPECT_FALSE(projects.nsImage().isTemplate());

    // Each style shows its icon, its title, or both.
    EXPECT_TRUE(Folder::showsIcon(Folder::MenuBarItemStyle::iconAndTitle));
    EXPECT_FALSE(Folder::showsIcon(Folder::MenuBarItemStyle::title));
    EXPECT_TRUE(Folder::showsTitle(Folder::MenuBarItemStyle::title));
    EXPECT_FALSE(Folder::showsTitle(Folder::MenuBarItemStyle::icon));
}

TEST_F(FolderTest, KeysAndTheirDefaults) {
    using namespace Defaults;
    // Every key checked here is at its default, as nothing stored them.
    EXPECT_TRUE(get(Keys::folders()).empty());
    EXPECT_EQ(get(Keys::rootSandboxURLBookmark()), std::nullopt);
    // The default of no bookmark is not written to the suite.
    EXPECT_FALSE(Keys::rootSandboxURLBookmark().suite()->object(QStringLiteral("rootSandboxURLBookmark")));
    EXPECT_TRUE(get(Keys::subfolderSortOrder()).empty());
    EXPECT_FALSE(get(Keys::showFoldersInMenu()));
    EXPECT_TRUE(get(Keys::showIconsInMenu()));
    EXPECT_TRUE(get(Keys::showFileAndDirectorySubmenu()));
    EXPECT_FALSE(get(Keys::hasMigratedSandbox()));

    set(Keys::rootSandboxURLBookmark(), std::optional(SandboxURLBookmark(kBookmarkBytes)));
    // A bookmark is stored as its raw bytes.
    EXPECT_EQ(Keys::rootSandboxURLBookmark().suite()->object(QStringLiteral("rootSandboxURLBookmark")),
              PropertyListValue(kBookmarkBytes));
    set(Keys::rootSandboxURLBookmark(), std::optional<SandboxURLBookmark>());
    // Setting no bookmark removes the stored object instead of storing an empty one.
    EXPECT_FALSE(Keys::rootSandboxURLBookmark().suite()->object(QStringLiteral("rootSandboxURLBookmark")));

    set(Keys::subfolderSortOrder(), {{QStringLiteral("file:///tmp/a/"), Folder::SortOrder::dateAdded}});
    const auto stored = Keys::subfolderSortOrder().suite()->object(QStringLiteral("subfolderSortOrder"));
    ASSERT_TRUE(stored && stored->getIf<PropertyListValue::Dictionary>());
    EXPECT_EQ(stored->getIf<PropertyListValue::Dictionary>()->at(QStringLiteral("file:///tmp/a/")),
              PropertyListValue(QStringLiteral("dateAdded")));
    // The fixture resets only the folders key, so this key is reset here.
    Keys::subfolderSortOrder().reset();
}

// Picking a sort order in one folder menu rewrites every entry: names that are no URL and orders this version
// does not know go back as they were, and only the one picked changes.
TEST_F(FolderTest, SubfolderSortOrdersKeepEveryStoredEntry) {
    using namespace Defaults;
    // Two entries are readable; "dateAdded2", the number 7 and "dateOpened" are not, so those
    // three go to unreadEntries.
    const PropertyListValue::Dictionary entries{
        {QStringLiteral("not a url"), PropertyListValue(QStringLiteral("kind"))},
        {QStringLiteral("relative/path/"), PropertyListValue(QStringLiteral("tags"))},
        {QStringLiteral("file:///newer/"), PropertyListValue(QStringLiteral("dateAdded2"))},
        {QStringLiteral("file:///odd/"), PropertyListValue(7)},
        {QStringLiteral("file:///picked/"), PropertyListValue(QStringLiteral("dateOpened"))},
    };
    const auto suite = Keys::subfolderSortOrder().suite();
    suite->setObject(PropertyListValue(entries), QStringLiteral("subfolderSortOrder"));

    SubfolderSortOrders orders = get(Keys::subfolderSortOrder());
    using Readable = std::map<QString, Folder::SortOrder>;
    // Entry names need not be URLs; only readable orders appear in the map.
    EXPECT_EQ(Readable(orders), (Readable{{QStringLiteral("not a url"), Folder::SortOrder::kind},
                                          {QStringLiteral("relative/path/"), Folder::SortOrder::tags}}));
    // Assigning the picked entry makes its new order replace the kept "dateOpened" on writing.
    orders[QStringLiteral("file:///picked/")] = Folder::SortOrder::name;
    // Erasing an entry that lives only in the map removes it from storage as well.
    orders.erase(QStringLiteral("not a url"));
    set(Keys::subfolderSortOrder(), orders);

    PropertyListValue::Dictionary expected = entries;
    expected.erase(QStringLiteral("not a url"));
    expected.insert_or_assign(QStringLiteral("file:///picked/"), PropertyListValue(QStringLiteral("name")));
    // Everything else is written back exactly as it was stored.
    EXPECT_EQ(suite->object(QStringLiteral("subfolderSortOrder")), PropertyListValue(expected));
    Keys::subfolderSortOrder().reset();
}
