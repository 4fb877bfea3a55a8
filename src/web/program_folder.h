// Where the program keeps db/ (category database, settings, page files).
#pragma once

#include <string>

namespace zelvo {

// The folder of the running executable, ending in "/".
std::string ExecutableFolder();

// The folder that holds db/, ending in "/": beside the executable when its
// db/ folder is writable (a portable copy, or the build tree); otherwise the
// user's data folder (~/.local/share/zelvo-search/), whose db/ is created and
// seeded with the category database found beside the executable, or else
// installed in <prefix>/share/zelvo-search/db/ (bin/ being <prefix>/bin/),
// whenever that one is newer (SeedCategoryDatabase).
std::string ProgramFolder();

}  // namespace zelvo
