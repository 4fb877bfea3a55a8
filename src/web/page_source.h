// The narrow interface through which every reader reaches the marketplace.
#pragma once

#include <cerrno>
#include <string>
#include <utility>
#include <vector>

namespace zelvo {

// How one fetch ended.
struct FetchResult {
    enum class Kind {
        kAnswered,  // the server answered with `status` (below 500)
        // No connection, TLS refused, time-out, broken transfer, a 5xx status;
        // for a page also an answer that carries none (a redirect that could
        // not be followed, a 1xx, 204 or 205 status).
        kNoAnswer,
        kLocalFailure,  // the answer could not be written to its file
    };

    Kind kind = Kind::kNoAnswer;
    long status = 0;  // the HTTP status when answered
    // The file holds the complete body: a page answered with any status, a
    // picture answered with a 2xx status.
    bool complete = false;
    std::string error;     // why not, in English (for a local failure: the path and the reason)
    int attempts = 0;      // requests made for it (0 when none could be)
    int system_error = 0;  // for a local failure: the system's error number (0: not known)

    static FetchResult Answered(long status, bool complete) {
        return {Kind::kAnswered, status, complete, {}};
    }
    static FetchResult NoAnswer(std::string why) {
        return {Kind::kNoAnswer, 0, false, std::move(why)};
    }
    static FetchResult LocalFailure(std::string why, int system_error = 0) {
        return {Kind::kLocalFailure, 0, false, std::move(why), 0, system_error};
    }

    bool answered() const { return kind == Kind::kAnswered; }
    bool local_failure() const { return kind == Kind::kLocalFailure; }
    // A local failure that belongs to this one file alone: its name is too
    // long or not allowed where it goes, or a folder (or another file that
    // cannot be replaced) stands in its place. Other files of the same folder
    // may still be written. Any other local failure (no space, a read-only or
    // removed folder, no permission, an input/output error, or a reason not
    // known) concerns the folder or the disk.
    bool file_alone_failed() const {
        if (kind != Kind::kLocalFailure) return false;
        switch (system_error) {
            case ENAMETOOLONG:  // the name is longer than the file system allows
            case EINVAL:        // a name the file system does not allow
            case EILSEQ:        // a name not in the file system's encoding
            case EISDIR:        // a folder in its place
            case ENOTEMPTY:
            case EEXIST:
            case EBUSY:  // a mount point in its place
            case ETXTBSY:
            case EFBIG:  // larger than one file may be there
                return true;
            default:
                return false;
        }
    }
    bool ok_status() const { return status >= 200 && status <= 299; }
    explicit operator bool() const { return complete; }
};

// One file to download: from `address` to `path`.
struct DownloadRequest {
    std::string address;
    std::string path;
};

// Fetches pages and pictures into local files. Implementations may be called
// from one thread at a time.
class PageSource {
public:
    virtual ~PageSource() = default;

    // True when StartDownloads and FinishDownloads download at once; a
    // source without them gets its downloads one at a time (DownloadFileTo).
    virtual bool DownloadsAtOnce() const { return false; }
    // Starts downloading all of `downloads` (a product's pictures) and returns;
    // FinishDownloads waits for them and gives each one's result, in order,
    // with the rules of DownloadFileTo. One batch at a time.
    virtual void StartDownloads(std::vector<DownloadRequest>) {}
    virtual std::vector<FetchResult> FinishDownloads() { return {}; }

    // Fetches `address` and leaves the complete response body in `path`
    // (created or truncated). A 4xx answer with a body is an answer like any
    // other (a search without results may come back as 404); a 5xx answer is
    // no answer, and so is an answer that carries no page (a redirect without
    // a Location or to an address that may not be followed, 1xx, 204, 205).
    // Unless the result is complete, the file at `path` no longer exists, so
    // no reader takes an older page for this one.
    virtual FetchResult FetchPageToFile(const std::string& address, const std::string& path) = 0;

    // Downloads `address` into `path`: complete only when the answer has a
    // 2xx status and the whole body is in the file; otherwise no file (and no
    // partial file) is left at `path`.
    virtual FetchResult DownloadFileTo(const std::string& address, const std::string& path) = 0;
};

}  // namespace zelvo
