#include "ui/window_settings.h"

#include "text/cp932_search.h"
#include "text/cp932_text.h"

namespace zelvo {

std::string SettingsText(std::string_view utf8) {
    std::string text = Trim(utf8);
    for (char& c : text) {
        if (static_cast<unsigned char>(c) < 0x20) c = ' ';
    }
    return Utf8ToCp932(text);
}

}  // namespace zelvo
