// What files.h's classes do alike on every system; the system's own part is in
// posix_files.cpp or win32_files.cpp.
#include "platform/files.h"

#include <utility>

namespace zelvo::platform {

ScratchFile::ScratchFile(ScratchFile&& other) noexcept
    : file_(std::move(other.file_)), path_(std::move(other.path_)) {
    other.path_.clear();
}

FileLock::FileLock(FileLock&& other) noexcept
    : file_(std::move(other.file_)), path_(std::move(other.path_)) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
    if (this != &other) {
        Release();
        file_ = std::move(other.file_);
        path_ = std::move(other.path_);
    }
    return *this;
}

FileLock::~FileLock() {
    Release();
}

}  // namespace zelvo::platform
