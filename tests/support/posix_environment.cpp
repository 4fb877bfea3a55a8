/*
 * Sets a variable with setenv, overwriting any value, or removes it with unsetenv when given
 * nullptr.
 */
#include <stdlib.h>

#include "support/environment.h"

namespace zelvo::test {

void SetEnvironment(const char* name, const char* value) {
    if (value == nullptr) {
        ::unsetenv(name);
    } else {
        ::setenv(name, value, 1);
    }
}

}  // namespace zelvo::test
