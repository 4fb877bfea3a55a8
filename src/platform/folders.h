// The folders that the system gives a program.
#pragma once

#include <string>

namespace zelvo::platform {

// The running program's file, or "" when the system does not tell.
std::string ProgramFile();

// The folder that holds the running program's file, ending in "/" (the
// current folder when the system does not tell).
std::string ProgramFileFolder();

// The folder under which each user keeps the data of their programs (no
// trailing "/"), or "" when the system names none.
std::string UserDataHome();

}  // namespace zelvo::platform
