// A small INI file: sections of "key=value" lines, bytes kept as they are
// (the program's settings are CP932). Section and key names match without
// regard to ASCII case; unknown sections, keys and comments survive a save.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelvo {

class IniFile {
public:
    // A value read back is cut to this many bytes.
    static constexpr size_t kMaxValue = 2047;

    // Replaces the content with the file's. Returns false, leaving the content
    // empty, when the file cannot be read.
    bool Load(const std::string& path);
    // Parses text instead of a file, each value cut to `max_value` bytes
    // (a file the program writes for itself reads its values whole).
    void Parse(std::string_view text, size_t max_value = kMaxValue);

    std::optional<std::string> Get(std::string_view section, std::string_view key) const;
    std::string GetOr(std::string_view section, std::string_view key,
                      std::string_view fallback) const;
    // The integer value, or `fallback` when missing or not a number.
    int GetInt(std::string_view section, std::string_view key, int fallback) const;
    bool GetBool(std::string_view section, std::string_view key, bool fallback) const;

    // Sets a key, adding the section and the key at their ends when new.
    void Set(std::string_view section, std::string_view key, std::string_view value);

    // The whole file, lines ended by CR LF.
    std::string Text() const;
    // Writes through a temporary file renamed over `path`, so a failed save
    // leaves the old file whole. Returns false when it cannot, with the
    // system's reason in `reason` when given.
    bool Save(const std::string& path, std::string* reason = nullptr) const;

private:
    struct Line {
        std::string text;  // the line as read, for comments and blank lines
        std::string key;   // non-empty for "key=value" lines
        std::string value;
    };
    struct Section {
        std::string name;  // empty for lines before the first section, and for "[]"
        std::vector<Line> lines;
        bool header = true;  // false for the lines before the first section
    };

    const Line* Find(std::string_view section, std::string_view key) const;

    std::vector<Section> sections_;
};

}  // namespace zelvo
