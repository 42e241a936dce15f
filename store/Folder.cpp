/*
 * Encodes and decodes Folder records as JSON objects, derives what the menu shows from the stored
 * choices, and hashes a folder. fromJson keeps members it does not know in otherMembers and
 * enumeration texts it cannot read in unknownCases; toJson writes both back, so a round trip keeps
 * them. kKnownMembers and the keys toJson writes must stay in step. title, fallbackTitle, iconName
 * and defaultIconName all start from location(), which resolves the bookmark on each call.
 */
#include "Folder.h"

#include "AccessRequest_p.h"

#include "foundation/files/FileUrl.h"
#include "foundation/values/HashCombine.h"
#include "foundation/files/WellKnownFolders.h"
#include "platform/values/DisplayText.h"
#include "platform/status/SymbolImage.h"

#include <algorithm>
#include <array>

namespace kestrova {

namespace {

// Only the 36-character hyphenated form is accepted, so the braced form QUuid::fromString also
// parses is rejected. A parse failure also gives a null QUuid, so a null result passes only when
// the text spells the null id itself.
QUuid decodeId(const Json &json) {
    const QString text = fromJson<QString>(json);
    const QUuid id = QUuid::fromString(text);
    if (text.size() != 36 || (id.isNull() && text != QStringLiteral("00000000-0000-0000-0000-000000000000")))
        throw DecodingError::dataCorrupted(
            {QStringLiteral("id")}, QStringLiteral("Attempted to decode UUID from invalid UUID string."));
    return id;
}

// An absent value writes no member at all rather than null; optionalMember reads a missing member
// back as nothing.
template <typename T> void putIfPresent(Json &json, const char *key, const std::optional<T> &value) {
    if (value)
        json[key] = toJson(*value);
}

template <typename T> std::optional<T> optionalMember(const Json &json, const char *key) {
    return decodeOrDefault<std::optional<T>>(json, key, std::nullopt);
}

// An enumeration member: text that names no case reads as `fallback` and is kept in `unknownCases`; a value
// that is not text (null included) still fails the record.
template <RawTextEnum Enum>
Enum caseMember(const Json &member, const char *key, Enum fallback, Json &unknownCases) {
    // Throws when the member is not text; only text that names no case takes the fallback path.
    const QString text = kestrova::fromJson<QString>(member);
    if (const auto value = fromRawText<Enum>(text))
        return *value;
    // The original JSON value is kept under the member's name, for caseToJson to write back
    // unchanged.
    unknownCases[key] = member;
    return fallback;
}

// What a member is written as: the stored text this version did not know, while the member still holds the
// default it was read as.
template <RawTextEnum Enum>
Json caseToJson(Enum value, const char *key, Enum fallback, const Json &unknownCases) {
    // Example: stored sortOrder "size" reads as name with "size" kept; written back while
    // sortOrder is still name, it is "size" again, and once the user picks dateAdded it is
    // "dateAdded". The kept text stays in unknownCases, so if the user later picks name again,
    // "size" is written.
    if (value == fallback && unknownCases.contains(key))
        return unknownCases.at(key);
    return kestrova::toJson(value);
}

} // namespace

// Absent stays absent (no limit); −5 becomes 0; 20 stays 20.
std::optional<std::int64_t> Folder::effectiveItemLimit() const {
    if (!itemLimit)
        return std::nullopt;
    return std::max<std::int64_t>(*itemLimit, 0);
}

// Known members are written first, and otherMembers only adds keys not already present, so a known
// member's current value always wins over a kept one.
Json Folder::toJson() const {
    Json json = Json::object();
    json["id"] = Defaults::Serializable<QUuid>::canonicalText(id).toStdString();
    json["urlBookmark"] = urlBookmark.toJson();
    putIfPresent(json, "customTitle", customTitle);
    putIfPresent(json, "customIconName", customIconName);
    json["menuBarItemStyle"] =
        caseToJson(menuBarItemStyle, "menuBarItemStyle", MenuBarItemStyle::icon, unknownCases);
    json["showTitleInMenu"] = showTitleInMenu;
    json["fileIconSize"] = caseToJson(fileIconSize, "fileIconSize", FileIconSize::small, unknownCases);
    json["sortOrder"] = caseToJson(sortOrder, "sortOrder", SortOrder::name, unknownCases);
    json["keepFoldersOnTop"] = keepFoldersOnTop;
    json["isVisible"] = isVisible;
    putIfPresent(json, "itemLimit", itemLimit);
    json["showHiddenItems"] = showHiddenItems;
    json["iconType"] = caseToJson(iconType, "iconType", MenuBarItemIcon::Kind::symbol, unknownCases);
    putIfPresent(json, "lightColor", lightColor);
    putIfPresent(json, "darkColor", darkColor);
    putIfPresent(json, "userSuppliedIcon", userSuppliedIcon);
    json["isUserSuppliedIconTemplate"] = isUserSuppliedIconTemplate;
    json["showOpenWithMenuForFolders"] = showOpenWithMenuForFolders;
    for (const auto &[key, value] : otherMembers.items()) {
        if (!json.contains(key))
            json[key] = value;
    }
    return json;
}

// Members read through requiredMember must be present; the rest read as their defaults when
// missing. The order matters only in that unknownCases is filled while reading, before the record
// is returned.
Folder Folder::fromJson(const Json &json) {
    requireJsonObject(json);
    Folder folder;
    folder.id = decodeId(requiredMember(json, "id"));
    folder.urlBookmark = SandboxURLBookmark::fromJson(requiredMember(json, "urlBookmark"));
    folder.customTitle = optionalMember<QString>(json, "customTitle");
    folder.customIconName = optionalMember<QString>(json, "customIconName");
    folder.menuBarItemStyle = caseMember(requiredMember(json, "menuBarItemStyle"), "menuBarItemStyle",
                                         MenuBarItemStyle::icon, folder.unknownCases);
    folder.showTitleInMenu = kestrova::fromJson<bool>(requiredMember(json, "showTitleInMenu"));
    folder.fileIconSize = caseMember(requiredMember(json, "fileIconSize"), "fileIconSize",
                                     FileIconSize::small, folder.unknownCases);
    folder.sortOrder =
        caseMember(requiredMember(json, "sortOrder"), "sortOrder", SortOrder::name, folder.unknownCases);
    folder.keepFoldersOnTop = kestrova::fromJson<bool>(requiredMember(json, "keepFoldersOnTop"));
    folder.isVisible = decodeOrDefault(json, "isVisible", true);
    folder.itemLimit = optionalMember<std::int64_t>(json, "itemLimit");
    folder.showHiddenItems = decodeOrDefault(json, "showHiddenItems", false);
    // A missing or null iconType keeps the member's default, symbol; only a present, non-null
    // value goes through caseMember and can fail the record.
    if (const auto iconType = json.find("iconType"); iconType != json.end() && !iconType->is_null())
        folder.iconType =
            caseMember(*iconType, "iconType", MenuBarItemIcon::Kind::symbol, folder.unknownCases);
    folder.lightColor = optionalMember<platform::Color>(json, "lightColor");
    folder.darkColor = optionalMember<platform::Color>(json, "darkColor");
    folder.userSuppliedIcon = optionalMember<platform::Image>(json, "userSuppliedIcon");
    folder.isUserSuppliedIconTemplate = decodeOrDefault(json, "isUserSuppliedIconTemplate", true);
    folder.showOpenWithMenuForFolders = decodeOrDefault(json, "showOpenWithMenuForFolders", false);
    // Must list every key toJson writes. A written key missing here would also land in
    // otherMembers; if it is an optional member the user later cleared, toJson would still write
    // the old value back.
    static constexpr std::array kKnownMembers{"id",
                                              "urlBookmark",
                                              "customTitle",
                                              "customIconName",
                                              "menuBarItemStyle",
                                              "showTitleInMenu",
                                              "fileIconSize",
                                              "sortOrder",
                                              "keepFoldersOnTop",
                                              "isVisible",
                                              "itemLimit",
                                              "showHiddenItems",
                                              "iconType",
                                              "lightColor",
                                              "darkColor",
                                              "userSuppliedIcon",
                                              "isUserSuppliedIconTemplate",
                                              "showOpenWithMenuForFolders"};
    // Collects the members no known key claims, keeping their JSON values as read.
    for (const auto &[key, value] : json.items()) {
        if (std::find(kKnownMembers.begin(), kKnownMembers.end(), key) == kKnownMembers.end())
            folder.otherMembers[key] = value;
    }
    return folder;
}

std::optional<std::vector<Folder>>
Folder::decodeFolderList(const std::optional<platform::PropertyListValue> &stored) {
    // Nothing stored gives nothing, as opposed to an empty list.
    if (!stored)
        return std::nullopt;
    return Defaults::valueFromStored<std::vector<Folder>>(*stored);
}

// --- What is shown -----------------------------------------------------------------------------------------

bool isEmptyOrWhitespace(const QString &text) {
    // all_of over an empty range is true, so an empty title or icon name counts as blank as well.
    return std::all_of(text.begin(), text.end(), [](QChar character) { return character.isSpace(); });
}

// The resolved URL comes first, so a moved folder shows its new place; the bookmark's original URL
// serves while resolution fails.
std::optional<QUrl> Folder::location() const {
    if (auto resolved = urlBookmark.url())
        return resolved;
    return urlBookmark.originalURL();
}

QString Folder::title() const {
    // Example: a custom title of "  " is blank, so the folder's own name, or "Apps", is shown
    // instead.
    if (customTitle && !isEmptyOrWhitespace(*customTitle))
        return platform::displayText(*customTitle);
    return fallbackTitle().value_or(QStringLiteral("<Unknown Title>"));
}

std::optional<QString> Folder::fallbackTitle() const {
    const auto folderLocation = location();
    if (!folderLocation)
        return std::nullopt;
    // Exact URL equality: a subfolder of the applications folder gets its own name.
    if (*folderLocation == url::applicationsDirectory())
        return QStringLiteral("Apps");
    // Folders carry no separate display name here: the user's named folders already have their localized
    // names on disk.
    return platform::displayText(accessrequest::lastPathComponent(*folderLocation));
}

QString Folder::iconName() const {
    if (customIconName && !isEmptyOrWhitespace(*customIconName))
        return *customIconName;
    return defaultIconName().value_or(QStringLiteral("folder.fill"));
}

std::optional<QString> Folder::defaultIconName() const {
    const auto folderLocation = location();
    if (!folderLocation)
        return std::nullopt;
    return defaultIconName(*folderLocation);
}

// Entries are tried in order and the first whose list holds the location wins; the match is exact
// QUrl equality, so a folder inside a listed one gets "folder.fill". Example: the home folder's
// "Dev" subfolder gives "hammer.fill".
QString Folder::defaultIconName(const QUrl &folderLocation) {
    const QUrl home = url::realHomeDirectory();
    const auto inHome = [&home](const char *name) {
        return url::appendingPathComponent(home, QString::fromLatin1(name), /*isDirectory=*/true);
    };
    const std::pair<std::vector<QUrl>, const char *> table[] = {
        {{home}, "house.fill"},
        {{url::desktopDirectory()}, "menubar.dock.rectangle"},
        {{url::downloadsDirectory()}, "arrow.down.circle"},
        {{url::documentsDirectory()}, "doc.fill"},
        {{url::picturesDirectory()}, "photo"},
        {{url::moviesDirectory()}, "film"},
        {{url::musicDirectory()}, "music.note"},
        {{url::sharedPublicDirectory()}, "folder.fill.badge.person.crop"},
        {{url::applicationsDirectory(), url::userApplicationsDirectory()}, "app"},
        {{inHome("Developer"), inHome("Dev"), inHome("dev")}, "hammer.fill"},
        {{inHome("Dropbox")}, "shippingbox.fill"},
    };
    for (const auto &[locations, symbol] : table)
        if (std::find(locations.begin(), locations.end(), folderLocation) != locations.end())
            return QString::fromLatin1(symbol);
    return QStringLiteral("folder.fill");
}

MenuBarItemImage Folder::nsImage() const {
    using platform::SymbolImage;
    // A custom icon kind with no image stored shows a large question-mark symbol instead of
    // falling back to a folder symbol.
    if (iconType == MenuBarItemIcon::Kind::custom) {
        if (userSuppliedIcon)
            return MenuBarItemImage(*userSuppliedIcon, isUserSuppliedIconTemplate);
        return MenuBarItemImage(
            SymbolImage(QStringLiteral("questionmark.app.fill"), SymbolImage::kLargePointSize));
    }
    const QString name = iconName();
    // The point size is taken for the chosen name, even when that name is unknown and
    // "folder.fill" is drawn in its place.
    const qreal pointSize = SymbolImage::standardPointSize(name);
    return MenuBarItemImage(SymbolImage(SymbolImage::isKnownName(name) ? name : QStringLiteral("folder.fill"),
                                        pointSize, SymbolImage::Weight::regular));
}

} // namespace kestrova

namespace {
// Hashes presence first, so an absent value and a present one do not reduce to the same input.
template <typename T>
void combineOptional(std::size_t &seed, const std::optional<T> &value, auto &&hashValue) {
    kestrova::hashCombine(seed, value.has_value());
    if (value)
        kestrova::hashCombine(seed, hashValue(*value));
}
} // namespace

// Combines every stored choice except otherMembers and unknownCases; folders equal under
// operator== still hash alike, since those two only add to what == compares. Enumerations are
// hashed by their raw text, colours by their four components, images by their PNG data.
std::size_t std::hash<kestrova::Folder>::operator()(const kestrova::Folder &folder) const {
    using namespace kestrova;
    const auto identity = [](const auto &value) { return HashOf<std::decay_t<decltype(value)>>{}(value); };
    const auto colourHash = [](const platform::Color &color) {
        std::size_t seed = 0;
        for (const double component : {color.red(), color.green(), color.blue(), color.alpha()})
            hashCombine(seed, component);
        return seed;
    };
    std::size_t seed = 0;
    hashCombine(seed, folder.id);
    hashCombine(seed, folder.urlBookmark);
    combineOptional(seed, folder.customTitle, identity);
    combineOptional(seed, folder.customIconName, identity);
    hashCombine(seed, rawText(folder.menuBarItemStyle));
    hashCombine(seed, folder.showTitleInMenu);
    hashCombine(seed, rawText(folder.fileIconSize));
    hashCombine(seed, rawText(folder.sortOrder));
    hashCombine(seed, folder.keepFoldersOnTop);
    hashCombine(seed, folder.isVisible);
    combineOptional(seed, folder.itemLimit, identity);
    hashCombine(seed, folder.showHiddenItems);
    hashCombine(seed, rawText(folder.iconType));
    combineOptional(seed, folder.lightColor, colourHash);
    combineOptional(seed, folder.darkColor, colourHash);
    combineOptional(seed, folder.userSuppliedIcon,
                    [](const platform::Image &image) { return HashOf<QByteArray>{}(image.pngData()); });
    hashCombine(seed, folder.isUserSuppliedIconTemplate);
    hashCombine(seed, folder.showOpenWithMenuForFolders);
    return seed;
}
