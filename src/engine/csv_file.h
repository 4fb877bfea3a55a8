// The file a job's CSV lines go to, and what such a file already holds.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/product_record.h"
#include "engine/retrieval_job.h"
#include "platform/files.h"

namespace zelvo {

// The running job's output file. Each line goes to the file in one write,
// followed by CR LF; a line that cannot be written whole is cut off again,
// so the file always ends after its last whole line. Nothing is buffered in
// the program, so the lines written stay whatever happens later.
// Lines are given in CP932; a UTF-8 file gets them converted (through the
// calling thread's UserDefinedCodes, if any) and starts with a byte order mark.
class CsvFile {
public:
    explicit CsvFile(CsvEncoding encoding = CsvEncoding::kShiftJis) : encoding_(encoding) {}
    ~CsvFile();
    CsvFile(const CsvFile&) = delete;
    CsvFile& operator=(const CsvFile&) = delete;

    // Creates the file or empties an existing one. Returns false (see Error())
    // when it cannot.
    bool Open(const std::string& path);
    // Opens an existing file to go on writing after its first `keep` bytes
    // (its whole lines); anything after them is cut off.
    bool Reopen(const std::string& path, size_t keep);
    bool IsOpen() const { return file_.IsOpen(); }
    CsvEncoding encoding() const { return encoding_; }
    // Writes `line` (CP932) and CR LF. Returns false (see Error()) when the
    // file is not open or the write fails.
    bool WriteLine(std::string_view line);
    // Writes the header line, after the byte order mark in a UTF-8 file.
    bool WriteHeader();
    // Returns false when closing reports an error (data may be lost).
    bool Close();
    // The system's reason for the last failure, in English.
    const std::string& Error() const { return error_; }
    // The file last opened.
    const std::string& path() const { return path_; }

private:
    void DropPartialLine();
    bool WriteBytes(std::string_view bytes);

    CsvEncoding encoding_;
    platform::File file_;
    size_t size_ = 0;  // bytes of whole lines written
    std::string error_;
    std::string path_;
};

bool WriteHeaderLine(CsvFile& file);

// What a CSV file written by a job holds: the length of its whole lines (a
// line cut short by a crash is not counted) and the item ID (first field,
// unquoted, in CP932) of each line after the header, in order. A file in the
// other encoding than `encoding` has no header.
struct WrittenLines {
    size_t whole_bytes = 0;
    bool has_header = false;
    std::vector<std::string> item_ids;
};
WrittenLines ReadWrittenLines(std::string_view bytes,
                              CsvEncoding encoding = CsvEncoding::kShiftJis);
bool WriteProductLine(CsvFile& file, const ProductRecord& record);

}  // namespace zelvo
