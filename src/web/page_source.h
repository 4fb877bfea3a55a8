// The narrow interface through which every reader reaches the marketplace.
#pragma once

#include <string>

namespace zelvo {

// Fetches pages and pictures into local files. Implementations may be called
// from one thread at a time.
class PageSource {
public:
    virtual ~PageSource() = default;

    // Fetches `address` and leaves the complete response body in `path`
    // (created or truncated). Returns true iff a complete response arrived; an
    // HTTP error status with a body is a complete response. On false the file
    // at `path` no longer exists, so no reader takes an older page for this one.
    virtual bool FetchPageToFile(const std::string& address, const std::string& path) = 0;

    // Downloads `address` into `path`. Returns true iff the whole body was
    // written; on false no file (and no partial file) is left at `path`.
    virtual bool DownloadFileTo(const std::string& address, const std::string& path) = 0;
};

}  // namespace zelvo
