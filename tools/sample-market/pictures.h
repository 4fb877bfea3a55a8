// The pictures: small real JPEG files, the same one for the same path.
#pragma once

#include <string_view>

namespace zelvo::sample {

// The bytes served for the picture at `path` (any path: the choice among a
// few colours only depends on it).
std::string_view PictureBytes(std::string_view path);

}  // namespace zelvo::sample
