/*
 * Turns zelvo-fetch's arguments into FetchOptions and checks everything that needs no file and no
 * database. ParseFetchCommandLine registers every option with CLI11 on a single app, parses, then
 * checks in a fixed order: help or version, left-over arguments, --out, the forms of the numbers,
 * one mode at a time, prices, word and category codes, and the encoding. The first failure returns
 * exit code 2 with its message and no options. It also records which job-defining options were
 * given. ResumeContradiction later uses that list to name only the given options that disagree
 * with an unfinished job.
 */
#include "app/fetch_options.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <map>
#include <sstream>

#include "app/command_line.h"
#include "app/terminal_texts.h"
#include "launch/launch_checks.h"
#include "settings/market_settings.h"
#include "text/cp932_search.h"

namespace zelvo {
namespace {

// The options that only a search takes.
constexpr const char* kSearchOptions[] = {"--word",
                                          "--price-min",
                                          "--price-max",
                                          "--order",
                                          "--sale",
                                          "--ready-to-ship",
                                          "--exclude-no-brand",
                                          "--no-duty",
                                          "--include-unavailable",
                                          "--top-category",
                                          "--category"};
// The options that only a seller job takes.
constexpr const char* kSellerOptions[] = {"--seller", "--info"};

// Counts UTF-8 characters by counting every byte that is not a continuation byte (10xxxxxx). For
// example, "aé" is 0x61 0xC3 0xA9; 0xA9 & 0xC0 is 0x80, so the count is 2. Malformed sequences are
// not rejected, only counted.
size_t Characters(std::string_view utf8) {
    size_t count = 0;
    for (const char c : utf8) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return count;
}

// A whole number of ASCII digits within [low, high].
std::optional<int> ReadWholeNumber(std::string_view text, long long low, long long high) {
    // The range is checked on the long long before it is narrowed, so the cast is exact only while
    // callers pass bounds that fit in an int.
    const std::optional<long long> value = ReadDigits(text);
    if (!value || *value < low || *value > high) return std::nullopt;
    return static_cast<int>(*value);
}

}  // namespace

std::optional<std::string> ReadPrice(std::string_view text) {
    std::string digits;
    // Blanks around it, ASCII or full-width (U+3000), as an input method leaves them.
    std::string trimmed = Trim(text);
    constexpr std::string_view kWideBlank = "\xE3\x80\x80";
    while (trimmed.rfind(kWideBlank, 0) == 0) trimmed = Trim(trimmed.substr(kWideBlank.size()));
    // The size guard keeps the compare from reaching before the start of a text shorter than three
    // bytes.
    while (trimmed.size() >= kWideBlank.size() &&
           trimmed.compare(trimmed.size() - kWideBlank.size(), kWideBlank.size(), kWideBlank) ==
               0) {
        trimmed = Trim(trimmed.substr(0, trimmed.size() - kWideBlank.size()));
    }
    // Walks bytes, not characters: an ASCII digit is one byte, and a full-width digit is the three
    // bytes EF BC 90 to EF BC 99. For example, "１２" becomes "12".
    for (size_t i = 0; i < trimmed.size();) {
        const unsigned char c = static_cast<unsigned char>(trimmed[i]);
        if (c >= '0' && c <= '9') {
            digits.push_back(static_cast<char>(c));
            ++i;
        } else if (trimmed.compare(i, 2, "\xEF\xBC") == 0 && i + 2 < trimmed.size() &&
                   static_cast<unsigned char>(trimmed[i + 2]) >= 0x90 &&
                   static_cast<unsigned char>(trimmed[i + 2]) <= 0x99) {
            // Full-width 0 to 9: U+FF10 to U+FF19.
            digits.push_back(static_cast<char>('0' + (trimmed[i + 2] - '\x90')));
            i += 3;
        } else {
            // Any other byte refuses the whole text, including a blank between digits, a comma
            // separator or a minus sign.
            return std::nullopt;
        }
    }
    // The limit counts converted digits, so a full-width digit counts once and leading zeros count
    // too. An empty text passes as empty digits.
    if (digits.size() > static_cast<size_t>(kMaxPriceDigits)) return std::nullopt;
    return digits;
}

ParsedCommandLine ParseFetchCommandLine(int argc, const char* const* argv) {
    FetchOptions o;
    bool version = false;
    std::optional<std::string> request_interval;
    std::optional<std::string> outage_wait;
    std::optional<std::string> order;
    std::optional<std::string> info;
    std::vector<std::string> categories;

    CLI::App app(Say(Msg::kFetchDescription), "zelvo-fetch");
    app.get_formatter()->column_width(34);
    // Unknown arguments do not make parse throw. They stay in remaining() and are refused below in
    // the program's own words.
    app.allow_extras();
    PrepareCommandLine(app, version);

    app.add_option("--out", o.out, Say(Msg::kFetchOut))->type_name("FILE");
    app.add_option("--base-address", o.base_address, Say(Msg::kFetchBaseAddress))->type_name("URL");
    app.add_option("--data-dir", o.data_dir, Say(Msg::kFetchDataDir))->type_name("DIR");
    // The numeric options are read as text into optionals, so their form and range are checked
    // below with this program's messages rather than CLI11's conversion errors.
    app.add_option("--request-interval", request_interval, Say(Msg::kFetchRequestInterval))
        ->type_name("MS");
    app.add_option("--ca-file", o.ca_file, Say(Msg::kFetchCaFile))->type_name("FILE");
    std::optional<std::string> encoding;
    app.add_option("--encoding", encoding, Say(Msg::kFetchEncoding))->type_name("shift-jis|utf-8");
    app.add_option("--images", o.images, Say(Msg::kFetchImages))->type_name("DIR");
    app.add_option("--outage-wait", outage_wait, Say(Msg::kFetchOutageWait))->type_name("SECONDS");
    app.add_flag("--resume", o.resume, Say(Msg::kFetchResume));
    app.add_flag("--quiet", o.quiet, Say(Msg::kFetchQuiet));
    app.add_flag("--check-pages", o.check_pages, Say(Msg::kFetchCheckPages));

    // search and seller are the same app. option_defaults only sets the help group of the options
    // added after it, so the two modes are kept apart by counting options after the parse.
    CLI::App* const search = &app;
    app.option_defaults()->group(Say(Msg::kFetchSearchGroup));
    search->add_option("--word", o.inputs.Word, Say(Msg::kFetchWord))->type_name("TEXT");
    search->add_option("--price-min", o.inputs.PriceMin, Say(Msg::kFetchPriceMin))
        ->type_name("YEN");
    search->add_option("--price-max", o.inputs.PriceMax, Say(Msg::kFetchPriceMax))
        ->type_name("YEN");
    search->add_option("--order", order, Say(Msg::kFetchOrder))->type_name("0-4");
    search->add_flag("--sale", o.inputs.Condition1, Say(Msg::kFetchSale));
    search->add_flag("--ready-to-ship", o.inputs.Condition2, Say(Msg::kFetchReadyToShip));
    search->add_flag("--exclude-no-brand", o.inputs.Condition3, Say(Msg::kFetchExcludeNoBrand));
    search->add_flag("--no-duty", o.inputs.Condition4, Say(Msg::kFetchNoDuty));
    search->add_flag("--include-unavailable", o.inputs.Condition5,
                     Say(Msg::kFetchIncludeUnavailable));
    search->add_option("--top-category", o.top_category, Say(Msg::kFetchTopCategory))
        ->type_name("POSITION|CODE|NAME");
    // Takes one or more values, each split at commas. For example, "--category 12,34 56" gives
    // three strings, each checked as digits below.
    search->add_option("--category", categories, Say(Msg::kFetchCategory))
        ->type_name("CODE")
        ->expected(1, -1)
        ->delimiter(',');

    CLI::App* const seller = &app;
    app.option_defaults()->group(Say(Msg::kFetchSellerGroup));
    seller->add_option("--seller", o.seller, Say(Msg::kFetchSeller))->type_name("ID|URL");
    seller->add_option("--info", info, Say(Msg::kFetchInfo))->type_name("0-2");

    ParsedCommandLine result;
    // Sets exit code 2, ends the message with a newline and returns a copy of result whose options
    // stay empty.
    const auto refuse = [&result](std::string message) {
        result.exit_code = 2;
        result.output = std::move(message) + "\n";
        return result;
    };
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        // Help is printed with exit code 0, and the empty options tell the caller to stop.
        result.output = app.help();
        return result;
    } catch (const CLI::ParseError& error) {
        return refuse(DescribeParseError(error));
    }
    if (version) {
        result.output = VersionLine("zelvo-fetch") + "\n";
        return result;
    }
    if (const std::string left = DescribeLeftOver(app.remaining()); !left.empty()) {
        return refuse(left);
    }
    // --check-pages runs no job: it needs no --out, and takes --word and --seller together.
    if (!o.check_pages && (app.count("--out") == 0 || Trim(o.out).empty())) {
        return refuse(Say(Msg::kOutRequired));
    }

    // The values' forms.
    if (request_interval) {
        // Out-of-range values also come back as nullopt. So "-5", "abc" and anything above
        // kMaxRequestIntervalMs all get the same in-range message.
        o.request_interval_ms = ReadWholeNumber(*request_interval, 0, kMaxRequestIntervalMs);
        if (!o.request_interval_ms) {
            return refuse(
                Say(Msg::kWholeNumberInRange, {"--request-interval", *request_interval, "0",
                                               std::to_string(kMaxRequestIntervalMs)}));
        }
    }
    if (outage_wait) {
        // The upper bound keeps the value within an int; the message names only the lower bound.
        o.outage_wait_seconds = ReadWholeNumber(*outage_wait, 0, 1'000'000'000);
        if (!o.outage_wait_seconds) {
            return refuse(Say(Msg::kWholeNumberAtLeast0, {"--outage-wait", *outage_wait}));
        }
    }
    if (order) {
        const std::optional<int> value = ReadWholeNumber(*order, 0, 4);
        if (!value) return refuse(Say(Msg::kWholeNumberInRange, {"--order", *order, "0", "4"}));
        // The order is stored only after it passes the 0 to 4 check; without --order, the default
        // in inputs stays.
        o.inputs.Order = *value;
    }
    if (info) {
        const std::optional<int> value = ReadWholeNumber(*info, 0, 2);
        if (!value) return refuse(Say(Msg::kWholeNumberInRange, {"--info", *info, "0", "2"}));
        o.inputs.Info = *value;
    }

    // One mode at a time.
    if (o.seller && !o.check_pages) {
        // Every search option given is gathered into one comma-separated list, for example
        // "--word, --sale", so a single refusal names them all. Under --check-pages this branch is
        // skipped and both modes' options may be given together.
        std::string given;
        for (const char* name : kSearchOptions) {
            if (app.count(name) > 0) given += (given.empty() ? "" : ", ") + std::string(name);
        }
        if (!given.empty()) return refuse(Say(Msg::kSearchOptionsWithSeller, {given}));
        // The seller's length is counted in UTF-8 characters, not bytes.
        if (Characters(*o.seller) > static_cast<size_t>(kMaxSellerCharacters)) {
            return refuse(
                Say(Msg::kSellerTooLong, {*o.seller, std::to_string(kMaxSellerCharacters)}));
        }
    } else if (info) {
        return refuse(Say(Msg::kInfoWithoutSeller));
    }

    // The search's own values, as the window's fields take them.
    for (auto [name, price] : {std::pair{"--price-min", &o.inputs.PriceMin},
                               std::pair{"--price-max", &o.inputs.PriceMax}}) {
        // Both bounds are read even when not given: an unset bound is empty, and ReadPrice returns
        // it empty. A given bound is written back as ASCII digits, for example " ３０００ " becomes
        // "3000".
        const std::optional<std::string> digits = ReadPrice(*price);
        if (!digits) return refuse(Say(Msg::kPriceNotDigits, {name, *price}));
        *price = *digits;
    }
    // The word's limit is also in characters, as the window's field counts them.
    if (Characters(o.inputs.Word) > static_cast<size_t>(kMaxWordCharacters)) {
        return refuse(Say(Msg::kWordTooLong, {o.inputs.Word, std::to_string(kMaxWordCharacters)}));
    }
    for (const std::string& code : categories) {
        // Only the form is checked here: each code must be digits. Whether it names a category is
        // left to BuildFetchJob and the database.
        const std::optional<long long> value = ReadDigits(code);
        if (!value) return refuse(Say(Msg::kCategoryNotCode, {code}));
        o.categories.push_back(*value);
    }

    if (encoding) {
        std::string name;
        // Only ASCII capitals are lowered, so "UTF-8" and "utf-8" name the same encoding.
        // CsvEncodingNamed decides which names exist.
        for (const char c : Trim(*encoding)) {
            name.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
        }
        const std::optional<CsvEncoding> named = CsvEncodingNamed(name);
        if (!named) return refuse(Say(Msg::kEncodingUnknown, {*encoding}));
        o.inputs.Encoding = *named;
    }
    for (const char* name :
         {"--word", "--price-min", "--price-max", "--order", "--sale", "--ready-to-ship",
          "--exclude-no-brand", "--no-duty", "--include-unavailable", "--top-category",
          "--category", "--seller", "--info", "--images", "--encoding"}) {
        // The names are kept as written here, in this fixed order. --out, --resume and the
        // connection options are not listed, so ResumeContradiction can never name them.
        if (app.count(name) > 0) o.job_options_given.push_back(name);
    }
    // options is set only when every check above has passed.
    result.options = std::move(o);
    return result;
}

// Maps the inputs that differ between the given and the stored job back to the options the user
// typed. An input whose option was not given is skipped, because a left-out option takes its
// default.
std::string ResumeContradiction(const FetchOptions& options, const RetrievalJob& given,
                                const RetrievalJob& stored) {
    const auto was_given = [&options](std::string_view name) {
        return std::find(options.job_options_given.begin(), options.job_options_given.end(),
                         name) != options.job_options_given.end();
    };
    std::vector<std::string> names;
    // Adds an option once, even when several differing inputs lead to it.
    const auto name = [&](const std::string& option) {
        if (was_given(option) && std::find(names.begin(), names.end(), option) == names.end()) {
            names.push_back(option);
        }
    };
    // Except for a change of job kind, an input name maps to its option by a "--" prefix, for
    // example "word" becomes "--word".
    for (const std::string& input : DifferingInputs(given, stored)) {
        if (input == "seller" && given.CheckSeller != stored.CheckSeller) {
            // A job of the other kind: each option given of that kind says otherwise.
            if (given.CheckSeller) {
                // The given job is a seller job and the stored one a search, so the seller options
                // given are the ones that contradict it.
                for (const char* option : kSellerOptions) name(option);
            } else {
                for (const char* option : kSearchOptions) name(option);
            }
        } else {
            // An option left out takes its default, which is no contradiction.
            name("--" + input);
        }
    }
    // An empty string means the given options agree with the stored job.
    if (names.empty()) return {};
    std::string list;
    // Each option is preceded by a space, for example " --word --sale", ready to follow the
    // message's text.
    for (const std::string& option : names) list += " " + option;
    return Say(Msg::kResumeDiffers, {list});
}

}  // namespace zelvo
