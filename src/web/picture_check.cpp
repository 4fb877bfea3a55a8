/*
 * Decides whether a download is a picture with two checks in order. First, the media type,
 * lower-cased and stripped of parameters, must be absent, an image type or a byte stream. Second,
 * the body's first bytes must match one of the signatures IsPictureHead knows.
 */
#include "web/picture_check.h"

namespace zelvo {
namespace {

bool StartsWith(std::string_view text, std::string_view start) {
    // substr clamps to the text's size, so a head shorter than the signature compares unequal
    // instead of throwing.
    return text.substr(0, start.size()) == start;
}

bool IsPictureHead(std::string_view head) {
    // The size test on the last case is needed because substr(8, 4) throws when head is shorter
    // than 8 bytes.
    return StartsWith(head, "\xFF\xD8\xFF") ||
           StartsWith(head, std::string_view("\x89PNG\r\n\x1A\n", 8)) ||
           StartsWith(head, "GIF87a") || StartsWith(head, "GIF89a") ||
           (head.size() >= 12 && StartsWith(head, "RIFF") && head.substr(8, 4) == "WEBP");
}

// The media type of a Content-Type value, lower-case, without its parameters.
std::string MediaType(std::string_view content_type) {
    // With no ';', find returns npos and the whole value is kept. Example: " Image/JPEG; q=1"
    // becomes "image/jpeg".
    std::string_view type = content_type.substr(0, content_type.find(';'));
    while (!type.empty() && (type.front() == ' ' || type.front() == '\t')) type.remove_prefix(1);
    while (!type.empty() && (type.back() == ' ' || type.back() == '\t')) type.remove_suffix(1);
    std::string lower(type);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

}  // namespace

std::string WhyNotAPicture(std::string_view content_type, std::string_view head) {
    const std::string type = MediaType(content_type);
    // An empty type, meaning no Content-Type was sent, passes on to the byte check.
    if (!type.empty() && !StartsWith(type, "image/") && type != "application/octet-stream" &&
        type != "binary/octet-stream") {
        return "not a picture: its type is " + type;
    }
    if (head.empty()) return "not a picture: the body is empty";
    if (!IsPictureHead(head)) {
        return "not a picture: its first bytes are not those of a JPEG, PNG, GIF or WebP file";
    }
    return {};
}

}  // namespace zelvo
