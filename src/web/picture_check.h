// What counts as a picture: the one test that every picture download passes
// before its file takes the picture's name.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zelvo {

// How many of a body's first bytes tell its format (a WebP file needs 12).
inline constexpr size_t kPictureHeadBytes = 12;

// Why an answer with Content-Type `content_type` (empty when none was given)
// whose body starts with `head` (its first kPictureHeadBytes bytes, or the
// whole body when shorter) is not a picture, in English; empty when it is one.
// A picture starts as a JPEG (FF D8 FF), PNG (89 50 4E 47 0D 0A 1A 0A), GIF
// (GIF87a, GIF89a) or WebP (RIFF, four bytes, WEBP) file does, and its type,
// when given, is an image type or a plain byte stream
// (application/octet-stream, binary/octet-stream). So an error page answered
// with 200, an empty body and a page sent as image/jpeg are no pictures.
std::string WhyNotAPicture(std::string_view content_type, std::string_view head);

}  // namespace zelvo
