// Writes src/text/cp932_codes_table.cpp: CP932's characters as the C library's
// "CP932" converter has them, so that the program converts to and from the
// same bytes on every system without a converter of the system's.
//
// Runs on Linux only, by hand, never in the build:
//     tools/cp932-table/regenerate
//
// It asks the converter about every single byte, every lead byte with every
// trail byte and every Unicode scalar value, checks that the answers have the
// shape the table can hold (see the checks below; it stops with a message
// when one fails), and writes the decode tables and the exceptions of the
// encode direction: where the converter's code for a character is not the
// first code, in code order, that decodes to it (the characters CP932 folds
// into another, the choice between duplicate codes) or where it has none.
#include <errno.h>
#include <iconv.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "make_cp932_table: %s\n", what.c_str());
    std::exit(1);
}

std::string Hex(unsigned value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%04X", value);
    return text;
}

// Converts the whole of `in` (one character) into `out`; false when the
// converter refuses it or finds it cut off. It must refuse it whole.
bool Convert(iconv_t cd, const std::string& in, std::string& out) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char buffer[64];
    char* src = const_cast<char*>(in.data());
    size_t src_left = in.size();
    char* dst = buffer;
    size_t dst_left = sizeof buffer;
    const size_t rc = iconv(cd, &src, &src_left, &dst, &dst_left);
    out.assign(buffer, sizeof buffer - dst_left);
    if (rc == static_cast<size_t>(-1)) {
        if (src_left != in.size() || !out.empty()) {
            Fail("the converter stopped inside a character: " + in);
        }
        return false;
    }
    return true;
}

std::string EncodeUtf8(char32_t cp) {
    std::string s;
    if (cp < 0x80) {
        s += static_cast<char>(cp);
    } else if (cp < 0x800) {
        s += static_cast<char>(0xC0 | (cp >> 6));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        s += static_cast<char>(0xE0 | (cp >> 12));
        s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | (cp >> 18));
        s += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return s;
}

// The one character of the BMP, not U+0000, that `utf8` holds, or fails.
char32_t OneBmpCharacter(const std::string& utf8, const std::string& from) {
    const auto b = [&](size_t i) { return static_cast<unsigned char>(utf8[i]); };
    char32_t cp = 0;
    if (utf8.size() == 1 && b(0) < 0x80) {
        cp = b(0);
    } else if (utf8.size() == 2 && (b(0) & 0xE0) == 0xC0) {
        cp = (b(0) & 0x1F) << 6 | (b(1) & 0x3F);
    } else if (utf8.size() == 3 && (b(0) & 0xF0) == 0xE0) {
        cp = (b(0) & 0x0F) << 12 | (b(1) & 0x3F) << 6 | (b(2) & 0x3F);
    } else {
        Fail("not one character of the BMP from " + from);
    }
    if (EncodeUtf8(cp) != utf8 || cp == 0) Fail("odd character from " + from);
    return cp;
}

bool IsLeadByte(unsigned byte) {
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

int LeadIndex(unsigned lead) {
    return lead <= 0x9F ? lead - 0x81 : lead - 0xE0 + 31;
}

constexpr int kLeads = 60;
constexpr int kTrails = 0xFC - 0x40 + 1;

}  // namespace

int main() {
    const iconv_t decoder = iconv_open("UTF-8", "CP932");
    const iconv_t encoder = iconv_open("CP932", "UTF-8");
    if (decoder == reinterpret_cast<iconv_t>(-1) || encoder == reinterpret_cast<iconv_t>(-1)) {
        Fail("the C library has no CP932 converter");
    }
    std::string out;

    // Single bytes: ASCII as it is, 0x80-0xFF from the table (0 = refused).
    std::vector<std::uint16_t> single(128, 0);
    for (unsigned byte = 0; byte < 0x100; ++byte) {
        if (IsLeadByte(byte)) continue;
        const std::string in(1, static_cast<char>(byte));
        const bool ok = Convert(decoder, in, out);
        if (byte < 0x80) {
            if (!ok || out != in) Fail("ASCII byte " + Hex(byte) + " is not itself");
            continue;
        }
        if (ok) single[byte - 0x80] = static_cast<std::uint16_t>(OneBmpCharacter(out, in));
    }
    // Double bytes; a lead byte with a byte outside 0x40-0xFC after it is refused.
    std::vector<std::uint16_t> pairs(kLeads * kTrails, 0);
    for (unsigned lead = 0x81; lead <= 0xFC; ++lead) {
        if (!IsLeadByte(lead)) continue;
        for (unsigned trail = 0; trail < 0x100; ++trail) {
            const std::string in{static_cast<char>(lead), static_cast<char>(trail)};
            const bool ok = Convert(decoder, in, out);
            if (trail < 0x40 || trail > 0xFC) {
                if (ok) Fail("a trail byte out of range converts: " + Hex(lead << 8 | trail));
                continue;
            }
            if (ok) {
                pairs[LeadIndex(lead) * kTrails + trail - 0x40] =
                    static_cast<std::uint16_t>(OneBmpCharacter(out, in));
            }
        }
        std::string alone(1, static_cast<char>(lead));
        if (Convert(decoder, alone, out)) Fail("a lone lead byte converts: " + Hex(lead));
    }

    // The inverse as the program builds it: the single bytes, then the double
    // bytes in code order, the first code of a character wins.
    std::vector<std::uint16_t> inverse(0x10000, 0);
    for (unsigned byte = 0x80; byte < 0x100; ++byte) {
        const unsigned cp = single[byte - 0x80];
        if (cp != 0 && inverse[cp] == 0) inverse[cp] = static_cast<std::uint16_t>(byte);
    }
    for (int i = 0; i < kLeads * kTrails; ++i) {
        const unsigned cp = pairs[i];
        const unsigned lead = i / kTrails < 31 ? 0x81 + i / kTrails : 0xE0 + i / kTrails - 31;
        if (cp != 0 && inverse[cp] == 0)
            inverse[cp] = static_cast<std::uint16_t>(lead << 8 | (0x40 + i % kTrails));
    }
    for (unsigned cp = 0; cp < 0x80; ++cp) {
        if (inverse[cp] != 0) Fail("an ASCII character has a code of its own: " + Hex(cp));
    }

    // The encoder over every scalar value; the exceptions to the inverse.
    std::vector<std::pair<unsigned, unsigned>> extras;
    int dropped = 0;
    for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
        if (cp >= 0xD800 && cp <= 0xDFFF) continue;
        const std::string in = EncodeUtf8(cp);
        unsigned code = 0;
        if (Convert(encoder, in, out)) {
            if (out.size() == 1) {
                code = static_cast<unsigned char>(out[0]);
            } else if (out.size() == 2) {
                code = static_cast<unsigned char>(out[0]) << 8 | static_cast<unsigned char>(out[1]);
            } else if (out.empty() && cp >= 0xE0000 && cp <= 0xE007F) {
                ++dropped;  // tag characters, dropped without a word: none here
            } else {
                Fail("odd code for " + Hex(cp));
            }
        }
        if (cp < 0x80) {
            if (code != cp) Fail("ASCII character " + Hex(cp) + " is not itself");
            continue;
        }
        if (cp >= 0x10000) {
            if (code != 0) Fail("a character beyond the BMP has a code: " + Hex(cp));
            continue;
        }
        if (code != inverse[cp]) extras.emplace_back(cp, code);
    }

    std::printf(
        "// Generated by tools/cp932-table/make_cp932_table.cpp from the C library's \"CP932\"\n"
        "// converter; do not edit. To make it again (Linux only): tools/cp932-table/regenerate\n"
        "#include \"text/cp932_codes_table.h\"\n\n"
        "namespace zelvo::cp932_codes_table {\n\n"
        "const std::uint16_t kSingleBytes[128] = {\n");
    for (int i = 0; i < 128; ++i) {
        std::printf("%s%s,%s", i % 8 == 0 ? "    " : " ", Hex(single[i]).c_str(),
                    i % 8 == 7 ? "\n" : "");
    }
    std::printf("};\n\nconst std::uint16_t kDoubleBytes[kLeadBytes * kTrailBytes] = {\n");
    for (int i = 0; i < kLeads * kTrails; ++i) {
        if (i % kTrails == 0) {
            const int row = i / kTrails;
            std::printf("    // lead byte %s\n",
                        Hex(row < 31 ? 0x81 + row : 0xE0 + row - 31).c_str() + 4);
        }
        const bool line_start = (i % kTrails) % 12 == 0;
        const bool line_end = (i % kTrails) % 12 == 11 || i % kTrails == kTrails - 1;
        std::printf("%s%s,%s", line_start ? "    " : " ", Hex(pairs[i]).c_str(),
                    line_end ? "\n" : "");
    }
    std::printf("};\n\nconst EncodeException kEncodeExceptions[] = {\n");
    for (const auto& [cp, code] : extras)
        std::printf("    {%s, %s},\n", Hex(cp).c_str(), Hex(code).c_str());
    std::printf(
        "};\nconst size_t kEncodeExceptionCount = %zu;\n\n}  // namespace "
        "zelvo::cp932_codes_table\n",
        extras.size());
    std::fprintf(stderr, "make_cp932_table: %zu encode exceptions, %d tag characters dropped\n",
                 extras.size(), dropped);
    iconv_close(decoder);
    iconv_close(encoder);
}
