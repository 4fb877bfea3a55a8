// The pictures: small real JPEG files, the same one for the same path.
#pragma once

#include <string>
#include <string_view>

namespace zelvo::sample {

// The bytes served for the picture at `path` (any path: the choice among a
// few colours only depends on it).
std::string_view PictureBytes(std::string_view path);

// The picture at `path` grown to exactly `kilobytes` x 1024 bytes (at least
// 1): the bytes of PictureBytes with comment segments after its JFIF header,
// filled with bytes drawn from the path, so that it is still a whole JPEG
// file, the same on every run, and costs what a real picture costs to send.
std::string SizedPictureBytes(std::string_view path, int kilobytes);

}  // namespace zelvo::sample
