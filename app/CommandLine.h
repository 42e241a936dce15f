#pragma once

#include <optional>

namespace kestrova {

// The program's own few options, read before the application exists: --help and --version answer on
// standard output without a display, and an option that is neither ours nor one of Qt's (-platform,
// -style, -display, …, which Qt takes afterwards) is refused with a message, as Qt programs do.
class CommandLine {
public:
    // The exit status when the process is to end here (0 after --help or --version, 2 for an unknown
    // option), or nothing when the application is to run.
    static std::optional<int> answer(int argc, char **argv);
};

} // namespace kestrova
