// The scriptable actions without a bus: what a folder looks like to a caller, and which requests change
// the stored list (and relaunch) and which are refused with nothing stored.
#include "integration/GetFoldersIntentHandler.h"
#include "integration/ScriptingService.h"
#include "integration/SetFolderVisibilityIntentHandler.h"

#include "foundation/files/FileUrl.h"
#include "StoredFolders_p.h"
#include "store/DefaultsKeys.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kestrova {
namespace {

// Folders are made under a temporary root. TearDown stores an empty list so that folders stored by
// one test never reach another.
class FolderIntentsTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_root.isValid()); }
    void TearDown() override { Defaults::set(Defaults::Keys::folders(), {}); }

    Folder makeFolder(const QString &name, bool isVisible) {
        return testing::makeStoredFolder(m_root, name, isVisible);
    }
    // Three stored folders a (visible), b (hidden), c (visible).
    std::vector<Folder> storeThree() {
        // The folders are stored in the order a, b, c. The visibility vectors below follow that
        // order.
        std::vector<Folder> folders{makeFolder(QStringLiteral("a"), true),
                                    makeFolder(QStringLiteral("b"), false),
                                    makeFolder(QStringLiteral("c"), true)};
        Defaults::set(Defaults::Keys::folders(), folders);
        return folders;
    }
    // Reads back what Defaults holds, not the vector a test passed in, so only stored changes
    // count.
    static std::vector<bool> storedVisibility() {
        std::vector<bool> visibility;
        for (const Folder &folder : Defaults::get(Defaults::Keys::folders()))
            visibility.push_back(folder.isVisible);
        return visibility;
    }
    // The identifier in lower case without braces. Some requests pass it upper-cased to check that
    // matching ignores case.
    static QString idOf(const Folder &folder) { return folder.id.toString(QUuid::WithoutBraces); }

    // Runs the request; answers the error, or nothing when it succeeded.
    std::optional<IntentError> request(const SetFolderVisibilityIntent &intent) {
        // A new handler is built for each request, but its relaunch callback adds to the fixture's
        // counter. m_relaunches therefore counts relaunches across all requests in a test.
        const SetFolderVisibilityIntentHandler handler([this] { ++m_relaunches; });
        const auto outcome = handler.handleSetFolderVisibility(intent);
        if (const auto *error = std::get_if<IntentError>(&outcome))
            return *error;
        // An outcome that is neither an error nor a success response fails the test here.
        EXPECT_EQ(std::get<SetFolderVisibilityIntentResponse>(outcome).code, IntentResponseCode::success);
        return std::nullopt;
    }

    // A std::nullopt folder means no list at all, which stores nothing. An empty vector is a list
    // and can act on the other folders when a flag is given.
    static SetFolderVisibilityIntent intent(std::optional<std::vector<QString>> folder,
                                            std::optional<bool> isVisible = std::nullopt,
                                            std::optional<bool> hideOtherFolders = std::nullopt,
                                            std::optional<bool> showOtherFolders = std::nullopt) {
        SetFolderVisibilityIntent value;
        value.folder = std::move(folder);
        value.isVisible = isVisible;
        value.hideOtherFolders = hideOtherFolders;
        value.showOtherFolders = showOtherFolders;
        return value;
    }

    QTemporaryDir m_root;
    int m_relaunches = 0;
};

TEST_F(FolderIntentsTest, GetFoldersListsEveryFolderInStoredOrderAsACallerSeesIt) {
    // With no stored folders the answer is an empty list.
    EXPECT_TRUE(GetFoldersIntentHandler().handleGetFolders().result.empty());
    std::vector<Folder> folders = storeThree();
    folders[0].customTitle = QStringLiteral("  ");
    folders[2].customTitle = QStringLiteral("Work");
    folders[2].customIconName = QStringLiteral("no.such.symbol");
    // A bookmark of garbage bytes stands for a folder that cannot be resolved. It must still be
    // listed, with its identifier but without a path or subtitle.
    Folder gone(QUuid::createUuid(), SandboxURLBookmark(QByteArray("garbage")));
    folders.push_back(gone);
    Defaults::set(Defaults::Keys::folders(), folders);

    const GetFoldersIntentResponse response = GetFoldersIntentHandler().handleGetFolders();
    EXPECT_EQ(response.code, IntentResponseCode::success);
    ASSERT_EQ(response.result.size(), 4u);
    const Folder_ &first = response.result[0];
    EXPECT_EQ(first.identifier, idOf(folders[0]).toUpper());
    EXPECT_EQ(first.displayString, QStringLiteral("a")) << "a blank title shows the folder's name";
    EXPECT_EQ(first.path, QDir(m_root.filePath(QStringLiteral("a"))).canonicalPath());
    EXPECT_EQ(first.subtitleString, first.path) << "outside the home folder";
    ASSERT_TRUE(first.displayImage);
    const QImage image = QImage::fromData(*first.displayImage, "PNG");
    // The display image must decode as a PNG of 60 by 60 pixels.
    EXPECT_EQ(image.size(), QSize(60, 60));
    EXPECT_FALSE(response.result[1].isVisible) << "hidden folders are listed too";
    EXPECT_EQ(response.result[2].displayString, QStringLiteral("Work"));
    EXPECT_FALSE(response.result[2].displayImage) << "a symbol that cannot be drawn gives no image";
    EXPECT_FALSE(response.result[3].path);
    EXPECT_FALSE(response.result[3].subtitleString);
    EXPECT_EQ(response.result[3].identifier, idOf(gone).toUpper());
}

TEST_F(FolderIntentsTest, VisibilityRequestsChangeOnlyIsVisibleAndRelaunchOnceStored) {
    const std::vector<Folder> folders = storeThree();
    // With no isVisible, the named folder is shown: b turns visible here, and the same request at
    // 511 leaves the already visible b as it is.
    EXPECT_FALSE(request(intent({{idOf(folders[1])}})));
    EXPECT_EQ(storedVisibility(), (std::vector<bool>{true, true, true}));
    EXPECT_EQ(m_relaunches, 1);

    EXPECT_FALSE(
        request(intent({{idOf(folders[0]).toUpper(), idOf(folders[1])}}, false, std::nullopt, true)));
    EXPECT_EQ(storedVisibility(), (std::vector<bool>{false, false, true}));

    // With both flags set, the others are hidden, so hideOtherFolders wins over showOtherFolders.
    EXPECT_FALSE(request(intent({{idOf(folders[1])}}, true, true, true)));
    EXPECT_EQ(storedVisibility(), (std::vector<bool>{false, true, false}));
    // Nothing changes: nothing is stored and nothing relaunched.
    EXPECT_FALSE(request(intent({{idOf(folders[1])}})));
    // Three requests changed something, so there were three relaunches. The unchanged request at
    // 511 added none.
    EXPECT_EQ(m_relaunches, 3);

    // Every other member is kept as stored.
    std::vector<Folder> expected = folders;
    expected[0].isVisible = false;
    expected[1].isVisible = true;
    expected[2].isVisible = false;
    EXPECT_EQ(Defaults::get(Defaults::Keys::folders()), expected);

    EXPECT_FALSE(request(intent(std::nullopt)));
    EXPECT_EQ(m_relaunches, 3) << "without folders nothing is stored or relaunched";

    // A folder named twice is chosen once; an empty list with a flag for the others acts on all of them.
    EXPECT_FALSE(request(intent({{idOf(folders[2]), idOf(folders[2]).toUpper()}}, true)));
    EXPECT_EQ(storedVisibility(), (std::vector<bool>{false, true, true}));
    // With an empty list the "others" are all stored folders.
    EXPECT_FALSE(request(intent(std::vector<QString>{}, true, true)));
    EXPECT_EQ(storedVisibility(), (std::vector<bool>{false, false, false}));
    EXPECT_FALSE(request(intent(std::vector<QString>{}, false, std::nullopt, true)));
    EXPECT_EQ(storedVisibility(), (std::vector<bool>{true, true, true}));
}

TEST_F(FolderIntentsTest, UntrustedIdentifiersAreRefusedWithNothingStored) {
    const std::vector<Folder> folders = storeThree();
    const QString id = idOf(folders[0]);
    // The case with kMostFolders + 1 copies of one valid identifier is refused, so the limit
    // applies to the list as given, before duplicates are folded.
    const std::vector<std::pair<std::vector<QString>, IntentError::Kind>> refused{
        {{QStringLiteral("not-a-uuid")}, IntentError::Kind::invalidArguments},
        {{u'{' + id + u'}'}, IntentError::Kind::invalidArguments},
        {{id, QStringLiteral("")}, IntentError::Kind::invalidArguments},
        {{id, QUuid::createUuid().toString(QUuid::WithoutBraces)}, IntentError::Kind::unknownFolder},
        {std::vector<QString>(SetFolderVisibilityIntentHandler::kMostFolders + 1, id),
         IntentError::Kind::invalidArguments},
    };
    for (const auto &[identifiers, kind] : refused) {
        const auto error = request(intent(identifiers, false, std::nullopt, true));
        ASSERT_TRUE(error) << identifiers.size();
        EXPECT_EQ(error->kind, kind) << error->message.toStdString();
        EXPECT_FALSE(error->message.isEmpty());
    }
    // The cases that mix a valid identifier with a bad one must not have applied the valid part:
    // the stored list is unchanged and nothing relaunched.
    EXPECT_EQ(Defaults::get(Defaults::Keys::folders()), folders);
    EXPECT_EQ(m_relaunches, 0);
    EXPECT_TRUE(isUuidText(QStringLiteral("00000000-0000-0000-0000-000000000000")));
}

TEST_F(FolderIntentsTest, CallParametersOfAnotherTypeOrNameAreRefused) {
    // Folders given as a QStringList and isVisible as a bool are accepted. A flag that is absent
    // stays std::nullopt.
    const auto intent = ScriptingService::intentFromParameters(
        {{QStringLiteral("folder"), QStringList{QStringLiteral("x")}}, {QStringLiteral("isVisible"), false}});
    ASSERT_TRUE(std::holds_alternative<SetFolderVisibilityIntent>(intent));
    const auto &parsed = std::get<SetFolderVisibilityIntent>(intent);
    EXPECT_EQ(parsed.folder, std::vector<QString>{QStringLiteral("x")});
    EXPECT_EQ(parsed.isVisible, false);
    EXPECT_EQ(parsed.showOtherFolders, std::nullopt);

    // Each parameter of the wrong type is refused rather than converted: folder as a single
    // string, isVisible as an int, a flag as the string "true". So is an unknown key.
    for (const QVariantMap &parameters :
         {QVariantMap{{QStringLiteral("folder"), QStringLiteral("x")}},
          QVariantMap{{QStringLiteral("isVisible"), 1}},
          QVariantMap{{QStringLiteral("hideOtherFolders"), QStringLiteral("true")}},
          QVariantMap{{QStringLiteral("colour"), true}}}) {
        EXPECT_TRUE(std::holds_alternative<IntentError>(ScriptingService::intentFromParameters(parameters)))
            << parameters.firstKey().toStdString();
    }
}

} // namespace
} // namespace kestrova
