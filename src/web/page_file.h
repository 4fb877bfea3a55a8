// The file through which the pages of one job (or one harvest) pass: a new
// file of its own in db/, so that two jobs sharing a data folder never read
// each other's pages.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zelvo {

// Files that this program makes for a while (page files, pictures under way)
// are named BASE + MARKER + PID + "-XXXXXX", so that those of programs which
// have ended (killed) can be told from those of running ones. The last part
// of BASE (a file name) is cut to at most kMaxOwnedFileStem bytes, on a whole
// UTF-8 character, so that the name fits every file system whatever BASE is.
inline constexpr size_t kMaxOwnedFileStem = 100;

// Creates such a file, exclusively, and returns its path; nullopt, with the
// path tried and the system's reason in `error` (and its error number in
// `*error_number`, when given), when it cannot.
std::optional<std::string> CreateOwnedFile(const std::string& base, std::string_view marker,
                                           std::string& error, int* error_number = nullptr);

// Removes the files in `folder` whose names end in MARKER + PID + "-XXXXXX"
// of a program that no longer runs.
void RemoveFilesOfEndedPrograms(const std::string& folder, std::string_view marker);

class PageFile {
public:
    // Creates "page-PID-XXXXXX" (PID this program's, XXXXXX random) in
    // `folder` (ending in "/"), exclusively, after removing the page files
    // that programs which have ended (killed) left there. nullopt, with the
    // path tried and the system's reason in `error`, when it cannot.
    static std::optional<PageFile> Create(const std::string& folder, std::string& error);

    PageFile(PageFile&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }
    PageFile& operator=(PageFile&& other) noexcept;
    PageFile(const PageFile&) = delete;
    PageFile& operator=(const PageFile&) = delete;
    // Removes the file (it may already be gone).
    ~PageFile();

    const std::string& path() const { return path_; }

private:
    void Remove() noexcept;
    explicit PageFile(std::string path) : path_(std::move(path)) {}
    std::string path_;
};

}  // namespace zelvo
