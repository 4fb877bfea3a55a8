#include "support/temp_dir.h"

#include "platform/files.h"
#include "platform/paths.h"

#include <cstdio>
#include <random>
#include <stdexcept>
#include <system_error>

namespace zelvo::test {

TempDir::TempDir() {
    // A random name; creating a folder fails on one that exists, so a name
    // taken meanwhile is drawn again. Only its owner may enter it.
    std::random_device random;
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        char name[32];
        std::snprintf(name, sizeof name, "zelvo-test-%08x", static_cast<unsigned>(random()));
        std::error_code ec;
        if (std::filesystem::create_directory(base / name, ec)) {
            path_ = base / name;
            std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::replace, ec);
            return;
        }
        if (ec) break;
    }
    throw std::runtime_error("cannot create a temporary folder in " + base.string());
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
}

std::string TempDir::File(const std::string& name) const {
    // Joined as text: a name alone is not a path of the system's (on Windows
    // a long one would be made absolute against the current folder).
    return platform::Utf8FromPath(path_ / "") + name;  // path_ and the system's separator
}

std::string ReadFileBytes(const std::string& path) {
    std::string bytes;
    int error = 0;
    platform::ReadFile(path, bytes, error);
    return bytes;
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
    int error = 0;
    platform::WriteFile(path, bytes, error);
}

}  // namespace zelvo::test
