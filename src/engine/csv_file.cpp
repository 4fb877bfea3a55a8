/*
 * Writes a job's CSV output straight to a platform::File and keeps size_ at the end of the last
 * whole line, so a failed write can be cut back to it. Open starts an empty file, while Reopen
 * continues after a given byte count. ReadWrittenLines reads the bytes of an existing file back,
 * giving the whole-line length that Reopen's `keep` takes and the item IDs already present.
 */
#include "engine/csv_file.h"

#include "text/cp932_text.h"

namespace zelvo {

CsvFile::~CsvFile() {
    Close();
}

bool CsvFile::Open(const std::string& path) {
    // Closing first lets one object be opened again for another file.
    Close();
    error_.clear();
    path_ = path;
    int error = 0;
    file_ = platform::File::Open(path, platform::File::Access::kWriteNew, error);
    if (!file_.IsOpen()) {
        error_ = platform::SystemErrorText(error);
        return false;
    }
    size_ = 0;
    return true;
}

bool CsvFile::Reopen(const std::string& path, size_t keep) {
    Close();
    error_.clear();
    path_ = path;
    int error = 0;
    file_ = platform::File::Open(path, platform::File::Access::kWriteExisting, error,
                                 platform::File::Links::kRefuse);
    // On failure the file is closed, so IsOpen() reports false and later writes fail.
    if (!file_.IsOpen() || !file_.CutTo(keep, error)) {
        error_ = platform::SystemErrorText(error);
        Close();
        return false;
    }
    size_ = keep;
    return true;
}

bool CsvFile::WriteLine(std::string_view line) {
    if (encoding_ == CsvEncoding::kUtf8) return WriteBytes(Cp932ToUtf8(line));
    return WriteBytes(line);
}

bool CsvFile::WriteHeader() {
    // The byte order mark is written only here, so the header must be the file's first line.
    if (encoding_ == CsvEncoding::kUtf8) {
        return WriteBytes(std::string(kUtf8Bom) + Cp932ToUtf8(HeaderLine()));
    }
    return WriteBytes(HeaderLine());
}

bool CsvFile::WriteBytes(std::string_view line) {
    if (!file_.IsOpen()) {
        if (error_.empty()) error_ = "the file is not open";
        return false;
    }
    std::string buffer;
    buffer.reserve(line.size() + 2);
    // Joining the line and CR LF into one buffer makes a single WriteAll call. For example, with
    // size_ 100, a 20-byte line becomes 22 bytes; if the write fails partway, the file is cut back
    // to 100.
    buffer.append(line).append("\r\n");
    int error = 0;
    if (!file_.WriteAll(buffer, error)) {
        error_ = error != 0 ? platform::SystemErrorText(error) : "nothing could be written";
        DropPartialLine();
        return false;
    }
    size_ += buffer.size();
    return true;
}

void CsvFile::DropPartialLine() {
    // Keep the file ending after its last whole line.
    int ignored = 0;
    // The error is ignored, since error_ already holds the write failure.
    file_.CutTo(size_, ignored);
}

bool CsvFile::Close() {
    int error = 0;
    if (!file_.Close(error)) {
        error_ = platform::SystemErrorText(error);
        return false;
    }
    return true;
}

bool WriteHeaderLine(CsvFile& file) {
    return file.WriteHeader();
}

bool WriteProductLine(CsvFile& file, const ProductRecord& record) {
    return file.WriteLine(ComposeProductLine(record));
}

WrittenLines ReadWrittenLines(std::string_view bytes, CsvEncoding encoding) {
    WrittenLines written;
    const bool utf8 = encoding == CsvEncoding::kUtf8;
    // The UTF-8 header is built once, on the first call.
    static const std::string utf8_header = std::string(kUtf8Bom) + Cp932ToUtf8(HeaderLine());
    const std::string_view header = utf8 ? std::string_view(utf8_header) : HeaderLine();
    size_t start = 0;
    for (size_t end = bytes.find("\r\n"); end != std::string_view::npos;
         end = bytes.find("\r\n", start)) {
        const std::string_view line = bytes.substr(start, end - start);
        start = end + 2;
        // A CR LF inside a field cannot occur: fields never hold line breaks.
        if (!written.has_header) {
            // A first line that is not exactly the header stops the scan: whole_bytes stays 0 and
            // has_header false.
            if (line != header) break;
            written.has_header = true;
        } else {
            std::string id;
            // The first field is quoted, and a doubled quote stands for one quote. For example,
            // "A""B",x yields A"B. A line that does not start with a quote still adds an empty ID,
            // so there is one entry per line.
            if (!line.empty() && line.front() == '"') {
                for (size_t i = 1; i < line.size(); ++i) {
                    if (line[i] == '"') {
                        if (i + 1 < line.size() && line[i + 1] == '"') {
                            id.push_back('"');
                            ++i;
                            continue;
                        }
                        break;
                    }
                    id.push_back(line[i]);
                }
            }
            written.item_ids.push_back(utf8 ? Utf8ToCp932(id) : std::move(id));
        }
        // Only lines ended by CR LF are counted, so a trailing line without one is left out of
        // whole_bytes.
        written.whole_bytes = start;
    }
    return written;
}

}  // namespace zelvo
