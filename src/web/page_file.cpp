#include "web/page_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace zelvo {

std::optional<PageFile> PageFile::Create(const std::string& folder, std::string& error) {
    std::string path = folder + "page-XXXXXX";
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
