// This test program's environment variables, as std::getenv reads them.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace zelvo::test {

// Sets the variable `name` to `value`, or removes it when `value` is nullptr.
// Windows keeps no empty variable: there an empty `value` removes it too.
void SetEnvironment(const char* name, const char* value);

// Sets (or removes) a variable for the life of the object, then restores it.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        SetEnvironment(name, value);
    }
    ~ScopedEnvironment() { SetEnvironment(name_, old_ ? old_->c_str() : nullptr); }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

}  // namespace zelvo::test
