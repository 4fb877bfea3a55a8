/*
 * Turns a request target of the form "/r/-[C code][O digit]/[keyword/]?parameters" into a
 * SearchQuery, and picks the matching products. ParseSearchTarget splits the path and the
 * parameters and hands the pieces to the parsers below. FindProducts splits the keyword into
 * words, filters every product with Matches and orders the survivors with Before. A path that does
 * not parse gives no query at all, while unknown or malformed parameters are ignored.
 */
#include "sample-market/search_query.h"

#include <algorithm>
#include <charconv>

namespace zelvo::sample {
namespace {

std::optional<long long> Number(std::string_view text) {
    long long value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must parse: "12" gives 12, while "", "12a" and a number too big for long long
    // give nothing. from_chars accepts a leading "-", so "-3" gives -3.
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "%xx" to its byte, "+" to a space; a "%" without two hex digits stays.
std::string DecodeKeyword(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out.push_back(' ');
        } else if (text[i] == '%' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 &&
                   HexDigit(text[i + 2]) >= 0) {
            // Decoded bytes are kept raw, so the percent-encoded bytes of a UTF-8 word come back
            // as that word; "a%20b+c" gives "a b c".
            out.push_back(static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2])));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

// The part between "-" and the first "/": [C digits] [O digit].
bool ParseCategoryAndOrder(std::string_view part, SearchQuery& query) {
    // "C1001O3" gives category 1001 and order 3, "C1001" the category alone, and "" neither. "C"
    // with no digits, "C0", "O6" or anything left over makes the whole target invalid.
    if (!part.empty() && part.front() == 'C') {
        size_t digits = 1;
        while (digits < part.size() && part[digits] >= '0' && part[digits] <= '9') ++digits;
        const auto code = Number(part.substr(1, digits - 1));
        if (!code || *code <= 0) return false;
        query.category = *code;
        part.remove_prefix(digits);
    }
    if (part.empty()) return true;
    if (part.size() != 2 || part[0] != 'O' || part[1] < '1' || part[1] > '5') return false;
    // The digit 1 to 5 is cast straight to SortOrder.
    query.order = static_cast<SortOrder>(part[1] - '0');
    return true;
}

void ParsePrice(std::string_view value, SearchQuery& query) {
    // "1000-5000" sets both bounds, "-5000" only the maximum and "1000" only the minimum. A bound
    // that is not a whole number is left as it was.
    const size_t dash = value.find('-');
    const std::string_view low = value.substr(0, dash);
    if (const auto n = Number(low)) query.priceMin = static_cast<int>(*n);
    if (dash != std::string_view::npos) {
        if (const auto n = Number(value.substr(dash + 1))) query.priceMax = static_cast<int>(*n);
    }
}

void ParseParameter(std::string_view parameter, SearchQuery& query) {
    const size_t equals = parameter.find('=');
    const std::string_view name = parameter.substr(0, equals);
    const std::string_view value =
        equals == std::string_view::npos ? std::string_view() : parameter.substr(equals + 1);
    // Unknown names are ignored. Each flag becomes true only for its exact value and false for any
    // other, so a repeated parameter keeps the last one's value.
    if (name == "pc") {
        ParsePrice(value, query);
    } else if (name == "rp") {
        query.sale = value == "1";
    } else if (name == "tag_ids") {
        query.readyToShip = value == "418";
    } else if (name == "nb") {
        query.excludeNoBrand = value == "1";
    } else if (name == "duty") {
        query.noDuty = value == "1";
    } else if (name == "re") {
        query.includeUnavailable = value == "1";
    } else if (name == "page") {
        // A page below 1, or one that is not a number, keeps the page already set.
        if (const auto n = Number(value); n && *n >= 1) query.page = static_cast<int>(*n);
    }
}

std::string AsciiLower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// The keyword's words: blanks, the ideographic one too, separate them.
std::vector<std::string> Words(std::string_view text) {
    // Each ideographic space becomes one ASCII space, then the text is split on spaces with empty
    // pieces dropped. "Bag", an ideographic space and "red  " give "bag" and "red".
    constexpr std::string_view kIdeographicSpace = "\u3000";
    std::string keyword;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text.substr(i, kIdeographicSpace.size()) == kIdeographicSpace) {
            keyword.push_back(' ');
            i += kIdeographicSpace.size() - 1;
        } else {
            keyword.push_back(text[i]);
        }
    }
    std::vector<std::string> words;
    size_t start = 0;
    while (start <= keyword.size()) {
        size_t end = keyword.find(' ', start);
        if (end == std::string::npos) end = keyword.size();
        if (end > start) words.push_back(AsciiLower(keyword.substr(start, end - start)));
        start = end + 1;
    }
    return words;
}

// What a keyword is looked for in, lower-cased.
std::string SearchText(const Product& p) {
    // The fields are joined by newlines, so a word without a newline cannot match across two of
    // them.
    std::string text = p.name + "\n" + p.brand + "\n" + p.brandKana;
    for (const std::string& tag : p.tags) text += "\n" + tag;
    for (const std::string& colour : p.colours) text += "\n" + colour;
    return AsciiLower(text);
}

bool InCategory(const Product& p, std::int64_t code) {
    return code == 0 || p.category.top == code || p.category.second == code ||
           p.category.third == code;
}

bool Matches(const Product& p, const SearchQuery& q, const std::vector<std::string>& words) {
    // The keyword text is built only after every other test has passed.
    if (!InCategory(p, q.category)) return false;
    if (q.priceMin && p.price < *q.priceMin) return false;
    if (q.priceMax && p.price > *q.priceMax) return false;
    if (q.sale && !p.OnSale()) return false;
    if (q.readyToShip && !p.readyToShip) return false;
    if (q.excludeNoBrand && p.brand.empty()) return false;
    if (q.noDuty && !p.noDuty) return false;
    if (!q.includeUnavailable && !p.available) return false;
    // No words matches everything. Otherwise each word must occur as a substring, so "bag" also
    // matches "handbag".
    if (words.empty()) return true;
    const std::string text = SearchText(p);
    return std::all_of(words.begin(), words.end(), [&text](const std::string& word) {
        return text.find(word) != std::string::npos;
    });
}

// True when `a` comes before `b` in `order`; equal keys compare as false.
bool Before(SortOrder order, const Product& a, const Product& b) {
    // kNone and equal keys compare false, so under stable_sort such products keep catalogue order.
    switch (order) {
        case SortOrder::kPopular:
            return a.accesses > b.accesses;
        case SortOrder::kNewest:
            return a.listed > b.listed;
        case SortOrder::kCheapest:
            return a.price < b.price;
        case SortOrder::kDearest:
            return a.price > b.price;
        case SortOrder::kDeadline:
            return a.deadline < b.deadline;
        case SortOrder::kNone:
            return false;
    }
    return false;
}

}  // namespace

std::optional<SearchQuery> ParseSearchTarget(std::string_view target) {
    constexpr std::string_view kPrefix = "/r/-";
    if (target.substr(0, kPrefix.size()) != kPrefix) return std::nullopt;
    const size_t question = target.find('?');  // never inside the prefix
    const std::string_view path = target.substr(
        kPrefix.size(), question == std::string_view::npos ? question : question - kPrefix.size());
    const std::string_view query_text =
        question == std::string_view::npos ? std::string_view() : target.substr(question + 1);

    SearchQuery query;
    const size_t slash = path.find('/');
    // A path with no "/" after the category part, such as "C1001" alone, is no search target.
    if (slash == std::string_view::npos) return std::nullopt;
    if (!ParseCategoryAndOrder(path.substr(0, slash), query)) return std::nullopt;
    std::string_view rest = path.substr(slash + 1);
    if (!rest.empty()) {
        // One more piece, the keyword, ended by "/".
        if (rest.back() != '/' || rest.find('/') != rest.size() - 1) return std::nullopt;
        query.keyword = DecodeKeyword(rest.substr(0, rest.size() - 1));
    }
    size_t start = 0;
    while (start <= query_text.size()) {
        size_t end = query_text.find('&', start);
        if (end == std::string_view::npos) end = query_text.size();
        // Empty pieces, as between "&&", are skipped.
        if (end > start) ParseParameter(query_text.substr(start, end - start), query);
        start = end + 1;
    }
    return query;
}

std::vector<int> FindProducts(const Market& market, const SearchQuery& query) {
    const std::vector<std::string> words = Words(query.keyword);
    std::vector<int> found;
    for (size_t i = 0; i < market.products.size(); ++i) {
        // Indices into market.products, in catalogue order until sorted.
        if (Matches(market.products[i], query, words)) found.push_back(static_cast<int>(i));
    }
    std::stable_sort(found.begin(), found.end(), [&](int a, int b) {
        return Before(query.order, market.products[static_cast<size_t>(a)],
                      market.products[static_cast<size_t>(b)]);
    });
    return found;
}

}  // namespace zelvo::sample
