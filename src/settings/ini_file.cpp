/*
 * Keeps an INI file as sections of lines in their read order, so Text can write back every
 * comment, blank line and unknown key. Parse splits the text into sections, starting with one
 * unnamed, headerless section for the lines before the first header. Get, GetOr, GetInt and
 * GetBool all read through Find, and Set edits or inserts lines in place. Save writes Text to a
 * side file and renames it over the target.
 */
#include "settings/ini_file.h"

#include <cerrno>
#include <cstdio>
#include <system_error>

#include "platform/files.h"
#include "text/cp932_search.h"
#include "text/page_lines.h"

namespace zelvo {

bool IniFile::Load(const std::string& path) {
    // Cleared first, so a read failure leaves no content. The read's error number is not passed
    // on.
    sections_.clear();
    std::string text;
    int error = 0;
    if (!platform::ReadFile(path, text, error)) return false;  // a folder in its place included
    Parse(text);
    return true;
}

void IniFile::Parse(std::string_view text, size_t max_value) {
    sections_.clear();
    // This headerless section holds the lines before the first "[...]" line, so Text writes no
    // header for them.
    sections_.push_back({{}, {}, false});
    PageLines lines{std::string(text)};
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string_view raw = lines[i];
        const std::string_view trimmed = TrimView(raw);
        // Every bracketed line starts a new section, even "[]", whose name is then empty.
        if (trimmed.size() >= 2 && trimmed.front() == '[' && trimmed.back() == ']') {
            sections_.push_back({Trim(trimmed.substr(1, trimmed.size() - 2)), {}});
            continue;
        }
        Line line{std::string(raw), {}, {}};
        const size_t equals = trimmed.find('=');
        // A trimmed line that begins with ";" or "#" stays text even when it holds "=". So does
        // "=x", whose empty key makes it a text line.
        if (equals != std::string_view::npos && trimmed.front() != ';' && trimmed.front() != '#') {
            line.key = Trim(trimmed.substr(0, equals));
            line.value = Trim(trimmed.substr(equals + 1));
            if (line.value.size() > max_value) line.value.resize(max_value);
        }
        sections_.back().lines.push_back(std::move(line));
    }
}

const IniFile::Line* IniFile::Find(std::string_view section, std::string_view key) const {
    // Sections are searched in order, repeated names included, so the first matching key in the
    // file wins. The empty name matches the lines before the first header and any "[]" section.
    for (const Section& s : sections_) {
        if (!EqualsNoCase(s.name, section)) continue;
        for (const Line& line : s.lines) {
            if (!line.key.empty() && EqualsNoCase(line.key, key)) return &line;
        }
    }
    return nullptr;
}

std::optional<std::string> IniFile::Get(std::string_view section, std::string_view key) const {
    const Line* line = Find(section, key);
    if (line == nullptr) return std::nullopt;
    return line->value;
}

std::string IniFile::GetOr(std::string_view section, std::string_view key,
                           std::string_view fallback) const {
    const std::optional<std::string> value = Get(section, key);
    return value ? *value : std::string(fallback);
}

int IniFile::GetInt(std::string_view section, std::string_view key, int fallback) const {
    const std::optional<std::string> value = Get(section, key);
    return value ? ToIntOr(*value, fallback) : fallback;
}

bool IniFile::GetBool(std::string_view section, std::string_view key, bool fallback) const {
    // Any non-zero integer reads as true. A value that is not a number yields the fallback.
    return GetInt(section, key, fallback ? 1 : 0) != 0;
}

void IniFile::Set(std::string_view section, std::string_view key, std::string_view value) {
    Section* target = nullptr;
    for (Section& s : sections_) {
        // Empty-named sections are skipped, so Set with an empty section name always appends a new
        // "[]" section.
        if (!s.name.empty() && EqualsNoCase(s.name, section)) {
            target = &s;
            break;
        }
    }
    if (target == nullptr) {
        // The aggregate leaves header true, so the new section is written with its header.
        sections_.push_back({std::string(section), {}});
        target = &sections_.back();
    }
    for (Line& line : target->lines) {
        if (!line.key.empty() && EqualsNoCase(line.key, key)) {
            line.value = std::string(value);
            return;
        }
    }
    // New keys go after the section's last key, before trailing blank lines.
    auto at = target->lines.end();
    // Walks back over trailing blank text lines. For example, with the lines "a=1", "" and "", the
    // new key goes between "a=1" and the first blank line.
    while (at != target->lines.begin() && std::prev(at)->key.empty() &&
           TrimView(std::prev(at)->text).empty()) {
        --at;
    }
    target->lines.insert(at, Line{{}, std::string(key), std::string(value)});
}

std::string IniFile::Text() const {
    std::string out;
    for (const Section& s : sections_) {
        // Even "[]" stays: its keys must not join the section before it.
        if (s.header) out += "[" + s.name + "]\r\n";
        for (const Line& line : s.lines) {
            // Key lines are written anew as key=value, so any spaces around "=" are not kept.
            out += line.key.empty() ? line.text : line.key + "=" + line.value;
            out += "\r\n";
        }
    }
    return out;
}

bool IniFile::Save(const std::string& path, std::string* reason) const {
    const auto fail = [reason](int error) {
        if (reason != nullptr) *reason = platform::SystemErrorText(error);
        return false;
    };
    // The side file sits in the same folder as the target, so the rename stays within one volume.
    const std::string temporary = path + ".new";
    int error = 0;
    platform::File file =
        platform::File::Open(temporary, platform::File::Access::kWriteNew, error,
                             platform::File::Links::kFollow, platform::File::Sharing::kDefault);
    if (!file.IsOpen()) return fail(error);
    bool ok = file.WriteAll(Text(), error);
    // A failed write that set no error number still reports EIO.
    if (!ok && error == 0) error = EIO;
    int close_error = 0;
    // A close error counts only when the write succeeded, so the first error is the one reported.
    if (!file.Close(close_error) && ok) {
        ok = false;
        error = close_error;
    }
    // Runs only after a good write and close. Any failure removes the side file and leaves path as
    // it was.
    ok = ok && platform::RenameReplacing(temporary, path, error);
    if (!ok) {
        platform::RemoveFile(temporary);
        return fail(error);
    }
    return true;
}

}  // namespace zelvo
