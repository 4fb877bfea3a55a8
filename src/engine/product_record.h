// One product's CSV line, and the file the lines go to.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace zelvo {

inline constexpr int kColumnCount = 54;
inline constexpr int kPartialLineFieldCount = 33;

// The 54 columns of one product line, CP932 texts without line breaks;
// an absent value is empty.
struct ProductRecord {
    std::array<std::string, kColumnCount> fields;

    // Column by its 1-based number, as the header numbers them.
    std::string& Column(int number) { return fields[static_cast<size_t>(number - 1)]; }
    const std::string& Column(int number) const { return fields[static_cast<size_t>(number - 1)]; }
};

// The header names in UTF-8, in column order.
extern const std::array<std::string_view, kColumnCount> kHeaderNamesUtf8;

// The header line in CP932, without its line end.
const std::string& HeaderLine();

// Appends the field between double quotes, each double quote inside doubled.
void AppendQuotedField(std::string& line, std::string_view field);

// The 54 fields quoted and joined by ",", without the line end.
std::string ComposeProductLine(const ProductRecord& record);

// What a listing entry without a product page of its own contributes.
struct PartialListing {
    std::string Id;        // column 1
    std::string Name;      // column 2, the marker text already in front
    std::string Deadline;  // column 15
    std::string Dispatch;  // column 17
};

// The shortened line: 33 quoted fields (up to the first picture column),
// without the line end.
std::string ComposePartialListingLine(const PartialListing& entry);

// The running job's output file. Each line goes to the file in one write,
// followed by CR LF; a line that cannot be written whole is cut off again,
// so the file always ends after its last whole line. Nothing is buffered in
// the program, so the lines written stay whatever happens later.
class CsvFile {
public:
    CsvFile() = default;
    ~CsvFile();
    CsvFile(const CsvFile&) = delete;
    CsvFile& operator=(const CsvFile&) = delete;

    // Creates the file or empties an existing one. Returns false (see Error())
    // when it cannot.
    bool Open(const std::string& path);
    bool IsOpen() const { return fd_ >= 0; }
    // Writes `line` and CR LF. Returns false (see Error()) when the file is not
    // open or the write fails.
    bool WriteLine(std::string_view line);
    // Returns false when closing reports an error (data may be lost).
    bool Close();
    // The system's reason for the last failure, in English.
    const std::string& Error() const { return error_; }

private:
    void DropPartialLine();

    int fd_ = -1;
    size_t size_ = 0;  // bytes of whole lines written
    std::string error_;
};

bool WriteHeaderLine(CsvFile& file);
bool WriteProductLine(CsvFile& file, const ProductRecord& record);

}  // namespace zelvo
