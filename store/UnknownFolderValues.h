#pragma once

#include "Folder.h"

#include <memory>
#include <vector>

namespace kestrova {

namespace platform {
class Alert;
} // namespace platform

// The folder settings that were read as their defaults because their stored text names no case this version
// knows (Folder::unknownCases), told to the user once: each folder, setting and stored text is told of in
// one launch only, whatever launches follow, as the text stays in the settings until the user picks another
// value. Any thread.
namespace UnknownFolderValues {

// The notice of the values in `folders` not told of before, which from now on count as told; nothing when
// there are none.
std::shared_ptr<platform::Alert> noticeOfUntold(const std::vector<Folder> &folders);

// Shows noticeOfUntold's notice, once the desktop can show it.
void tellOfUntold(const std::vector<Folder> &folders);

} // namespace UnknownFolderValues

} // namespace kestrova
