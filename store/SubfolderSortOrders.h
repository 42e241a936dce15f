#pragma once

#include "DefaultsSerializable.h"
#include "Folder.h"

#include <QString>

#include <map>
#include <optional>

namespace kestrova {

// The sort orders picked inside folder menus, by the listed directory's URL text: the value of the key
// "subfolderSortOrder", used as the map it is. An entry whose stored value this version cannot read (a newer
// version's sort order) is kept in `unreadEntries` and written back as it was, until the map gets an entry of
// the same name; every name is kept, whatever text it holds.
struct SubfolderSortOrders : std::map<QString, Folder::SortOrder> {
    using std::map<QString, Folder::SortOrder>::map;

    platform::PropertyListValue::Dictionary unreadEntries;

    bool operator==(const SubfolderSortOrders &) const = default;
};

namespace Defaults {
template <> struct Serializable<SubfolderSortOrders> {
    static constexpr bool storesNatively = false;
    static std::optional<PropertyListValue> toStored(const SubfolderSortOrders &orders);
    static std::optional<SubfolderSortOrders> fromStored(const PropertyListValue &stored);
};
} // namespace Defaults

} // namespace kestrova
