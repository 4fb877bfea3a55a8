#include "web/page_file.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace zelvo {

namespace {

// "page-PID-XXXXXX": the program a page file belongs to, so that the files of
// programs that were killed can be told from those of running ones.
constexpr std::string_view kPrefix = "page-";

void RemoveStrayPageFiles(const std::string& folder) {
    namespace fs = std::filesystem;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.rfind(kPrefix, 0) != 0) continue;
        const size_t dash = name.find('-', kPrefix.size());
        if (dash == std::string::npos || name.size() - dash - 1 != 6) continue;
        const std::string pid_text = name.substr(kPrefix.size(), dash - kPrefix.size());
        if (pid_text.empty() || pid_text.size() > 9 ||
            pid_text.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        const pid_t pid = static_cast<pid_t>(std::stol(pid_text));
        if (pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH) {
            std::error_code ignored;
            fs::remove(it->path(), ignored);
        }
    }
}

}  // namespace

std::optional<PageFile> PageFile::Create(const std::string& folder, std::string& error) {
    RemoveStrayPageFiles(folder);
    std::string path = folder + std::string(kPrefix) + std::to_string(::getpid()) + "-XXXXXX";
    const int fd = ::mkostemp(path.data(), O_CLOEXEC);
    if (fd < 0) {
        error = "cannot create a page file in " + folder + ": " +
                std::generic_category().message(errno);
        return std::nullopt;
    }
    ::close(fd);
    return PageFile(std::move(path));
}

PageFile& PageFile::operator=(PageFile&& other) noexcept {
    if (this != &other) {
        Remove();
        path_ = std::move(other.path_);
        other.path_.clear();
    }
    return *this;
}

PageFile::~PageFile() {
    Remove();
}

void PageFile::Remove() noexcept {
    if (!path_.empty()) ::unlink(path_.c_str());
    path_.clear();
}

}  // namespace zelvo
