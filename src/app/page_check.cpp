/*
 * Runs the page check on a terminal and turns its result into an exit code. RunPageCheck
 * normalises the seller ID before anything is fetched and sets the category panel rule. It then
 * runs CheckPages, which calls back into a TerminalReport that prints each fetch, answer and
 * family line as it happens. After the walk, how it ended and which families failed decide the
 * verdict and the exit code.
 */
#include "app/page_check.h"

#include <iomanip>
#include <ostream>

#include "app/terminal_texts.h"
#include "launch/category_panel_check.h"
#include "launch/launch_checks.h"
#include "settings/exit_codes.h"
#include "text/cp932_text.h"

namespace zelvo {
namespace {

// At most `limit` characters of a UTF-8 text, "..." after a cut.
std::string Shortened(std::string text, size_t limit = 48) {
    // Counts lead bytes only, so the cut always falls before a lead byte and never splits a
    // multi-byte character. With limit 2, "abc" becomes "ab...", and a text of exactly two
    // characters is returned whole.
    size_t characters = 0;
    for (size_t at = 0; at < text.size(); ++at) {
        if ((static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) continue;
        if (characters++ == limit) {
            text.resize(at);
            return text + "...";
        }
    }
    return text;
}

// The report's columns: the family, then its line.
constexpr int kFamilyWidth = 52;
constexpr int kLineWidth = 10;

class TerminalReport : public PageCheckReport {
public:
    explicit TerminalReport(std::ostream& out) : out_(out) {}

    void Fetching(std::string_view what, const std::string& address) override {
        out_ << what << ": " << address << "\n";
    }
    void NoAnswer(const std::string& error) override { out_ << "  no answer (" << error << ")\n"; }
    void AnsweredWith(long status) override { out_ << "  answered " << status << "\n"; }

    void Families(std::string_view, const std::vector<FamilyCheck>& checks) override {
        for (const FamilyCheck& check : checks) {
            // Four labels, padded to one width: passed with a line (found), passed without one
            // (absent), failed with a line (EMPTY), failed without one (MISSING).
            const char* status = check.Passed() ? (check.line ? "found  " : "absent ")
                                                : (check.line ? "EMPTY  " : "MISSING");
            std::string where = check.line ? "line " + std::to_string(*check.line + 1) : "";
            // An optional family that was not found gets a note in place of a blank line column.
            if (!check.required && !check.line) where = "(not on every page)";
            // std::left stays set on the stream; setw pads the family and where columns so the
            // values line up.
            out_ << "  " << status << "  " << std::left << std::setw(kFamilyWidth) << check.family
                 << " " << std::setw(kLineWidth) << where;
            if (!check.value.empty()) out_ << " " << Shortened(check.value);
            out_ << "\n";
        }
    }

    void NotChecked(std::string_view what, Missing why) override {
        out_ << what << ": not checked ("
             << (why == Missing::kProduct
                     ? "the result page gave no product"
                     : "no seller ID: the item page gave none; name one with --seller")
             << ")\n";
    }

private:
    std::ostream& out_;
};

}  // namespace

int RunPageCheck(PageCheckSetup setup, const std::optional<std::string>& seller,
                 const StopRequest& stop, std::ostream& out, std::ostream& err) {
    // Refused before any page is fetched.
    if (seller) {
        // The typed ID is converted to CP932 before NormaliseSeller checks it. A refusal ends the
        // run before any page is fetched.
        const SellerCheck check = NormaliseSeller(Utf8ToCp932(*seller));
        if (check.error != LaunchError::kNone) {
            err << LaunchMessage(check.error) << "\n";
            return kExitInvalidInput;
        }
        setup.seller = check.seller;
    }
    // The panel rule is always set here, whatever the setup passed in carried.
    setup.check_panel = CheckCategoryPanel;

    TerminalReport report(out);
    const PageCheckResult result = CheckPages(setup, stop, report);
    switch (result.end) {
        case PageCheckResult::End::kPageFileFailed:
            err << result.error << "\n";
            return kExitWriteFailed;
        case PageCheckResult::End::kStopped:
            return kExitStopped;
        case PageCheckResult::End::kUnreachable:
            return kExitUnreachable;
        case PageCheckResult::End::kWalked:
            break;
    }
    // Reached only after a complete walk; the failed families alone decide between kExitOk and
    // kExitPagesChanged.
    if (result.failed.empty()) {
        out << Say(Msg::kCheckPassed) << "\n";
        return kExitOk;
    }
    out << Say(Msg::kCheckFailed) << "\n";
    for (const std::string& family : result.failed) out << "  " << family << "\n";
    return kExitPagesChanged;
}

}  // namespace zelvo
