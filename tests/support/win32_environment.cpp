#include <stdlib.h>

#include "support/environment.h"

namespace zelvo::test {

// Through the C runtime, whose copy of the environment std::getenv reads (it
// passes the change on to the system's own).
void SetEnvironment(const char* name, const char* value) {
    ::_putenv_s(name, value == nullptr ? "" : value);
}

}  // namespace zelvo::test
