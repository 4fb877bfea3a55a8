/*
 * Creates files whose names carry this process's id and removes such files left in a folder by
 * processes that no longer run. PageFile::Create sweeps the folder first and then creates its own
 * file. The PageFile object then owns that path: a move hands the path over and clears it in the
 * source, and destruction or move-assignment deletes the file.
 */
#include "web/page_file.h"

#include <filesystem>
#include <string_view>
#include <system_error>

#include "platform/files.h"
#include "platform/paths.h"
#include "platform/process.h"

namespace zelvo {

namespace {

constexpr std::string_view kPrefix = "page-";

}  // namespace

std::optional<std::string> CreateOwnedFile(const std::string& base, std::string_view marker,
                                           std::string& error, int* error_number) {
    // The file name after the last separator, cut back to a whole UTF-8 character.
    const size_t name_at = platform::FileNameStart(base);
    size_t end = base.size();
    // Example: a 150-byte name gives end = name_at + 100; if the byte there is a UTF-8
    // continuation byte (10xxxxxx), end steps back to a character's first byte, so no character is
    // split.
    if (end - name_at > kMaxOwnedFileStem) {
        end = name_at + kMaxOwnedFileStem;
        while (end > name_at && (static_cast<unsigned char>(base[end]) & 0xC0) == 0x80) --end;
    }
    // The six characters after the last dash are what RemoveFilesOfEndedPrograms checks for, so
    // other names do not match its pattern.
    std::string path = base.substr(0, end) + std::string(marker) +
                       std::to_string(platform::CurrentProcessId()) + "-XXXXXX";
    int failed = 0;
    if (!platform::File::CreateUnique(path, failed).IsOpen()) {
        if (error_number != nullptr) *error_number = failed;
        error = "cannot create " + path + ": " + platform::SystemErrorText(failed);
        return std::nullopt;
    }
    return path;
}

void RemoveFilesOfEndedPrograms(const std::string& folder, std::string_view marker) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // Errors go to ec rather than throwing, so an unreadable folder or a failing step just ends
    // the sweep.
    for (fs::directory_iterator it(platform::PathFromUtf8(folder), ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string name = platform::Utf8FromPath(it->path().filename());
        // rfind takes the last marker, so a base name that itself contains the marker still parses
        // from the final one.
        const size_t at = name.rfind(marker);
        if (at == std::string::npos) continue;
        const std::string_view rest = std::string_view(name).substr(at + marker.size());
        const size_t dash = rest.find('-');
        // Example: "page-1234-ab12cd" gives rest "1234-ab12cd", dash 4, six characters after it
        // and digits only, so pid is 1234. Allowing at most nine digits keeps stol within a long.
        if (dash == std::string_view::npos || dash == 0 || dash > 9 ||
            rest.size() - dash - 1 != 6 ||
            rest.substr(0, dash).find_first_not_of("0123456789") != std::string_view::npos) {
            continue;
        }
        const long pid = std::stol(std::string(rest.substr(0, dash)));
        // Files of running processes, this one included, stay. A failed remove is ignored so that
        // one stuck file does not stop the sweep.
        if (pid > 0 && !platform::ProcessRunning(pid)) {
            std::error_code ignored;
            fs::remove(it->path(), ignored);
        }
    }
}

std::optional<PageFile> PageFile::Create(const std::string& folder, std::string& error) {
    RemoveFilesOfEndedPrograms(folder, kPrefix);
    std::optional<std::string> path = CreateOwnedFile(folder, kPrefix, error);
    if (!path) return std::nullopt;
    return PageFile(std::move(*path));
}

PageFile& PageFile::operator=(PageFile&& other) noexcept {
    if (this != &other) {
        // Deletes the file this object owned before taking the other's; clearing other.path_ stops
        // its destructor from deleting the file now owned here.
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
    // An empty path means moved-from or already removed.
    if (!path_.empty()) platform::RemoveFile(path_);
    path_.clear();
}

}  // namespace zelvo
