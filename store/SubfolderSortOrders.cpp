/*
 * Stores a folder-to-sort-order map as a property-list dictionary, keeping stored entries this
 * version cannot read. fromStored splits entries into the map or unreadEntries; toStored writes
 * unreadEntries back first, then the map's orders over them.
 */
#include "SubfolderSortOrders.h"

#include "RawTextEnum.h"

namespace kestrova::Defaults {

std::optional<PropertyListValue>
Serializable<SubfolderSortOrders>::toStored(const SubfolderSortOrders &orders) {
    // Starting from the unread entries lets a readable order of the same name replace the kept
    // text. An order that fails to serialize is skipped, leaving any unread entry of that name.
    PropertyListValue::Dictionary stored = orders.unreadEntries;
    for (const auto &[directory, order] : orders)
        if (auto form = Serializable<Folder::SortOrder>::toStored(order))
            stored.insert_or_assign(directory, std::move(*form));
    return PropertyListValue(std::move(stored));
}

std::optional<SubfolderSortOrders>
Serializable<SubfolderSortOrders>::fromStored(const PropertyListValue &stored) {
    const auto *dictionary = stored.getIf<PropertyListValue::Dictionary>();
    // A value that is no dictionary is unreadable as a whole.
    if (!dictionary)
        return std::nullopt;
    SubfolderSortOrders orders;
    for (const auto &[directory, item] : *dictionary) {
        // An unreadable item is kept as it was rather than dropped.
        if (auto order = Serializable<Folder::SortOrder>::fromStored(item))
            orders.insert_or_assign(directory, *order);
        else
            orders.unreadEntries.insert_or_assign(directory, item);
    }
    return orders;
}

} // namespace kestrova::Defaults
