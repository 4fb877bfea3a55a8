/*
 * Writes the markup every page shares: the opening head lines with the title, a long block that
 * ends the head and opens the body and header, and the footer. Both blocks are built once in
 * function-local statics and copied into the page with their line counts, so PageWriter's count
 * stays exact. A page needs WriteHeadStart, then WriteHeadEnd, then its body, then WriteFooter.
 * WriteHeadStart writes 5 lines, the head-end block 245 and the footer 48, so with nothing between
 * the first two calls the first body line has index 250.
 */
#include "sample-market/page_chrome.h"

#include <string>

namespace zelvo::sample {
namespace {

// Counts lines as they are added, each ended by CR LF like PageWriter::Line, so the count handed
// to PageWriter::Block matches the text.
struct Block {
    std::string text;
    size_t lines = 0;
    void Add(const std::string& line) {
        text.append(line).append("\r\n");
        ++lines;
    }
};

// Built once: the same on every page.
const Block& HeadEndBlock() {
    // A function-local static is built on first use, and only once even when several threads
    // render at the same time.
    static const Block block = [] {
        Block b;
        b.Add("<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">");
        for (int i = 0; i < 24; ++i) {
            b.Add("<link rel=\"stylesheet\" href=\"/static/css/pc/module" + std::to_string(i) +
                  ".css?v=20250601\">");
        }
        b.Add("<script>");
        for (int i = 0; i < 180; ++i) {
            // E.g. i = 3 gives "  window.zelvoConfig_3 = { key: 'v3', enabled: false, list: [3, 4]
            // };".
            b.Add("  window.zelvoConfig_" + std::to_string(i) + " = { key: 'v" + std::to_string(i) +
                  "', enabled: " + (i % 2 == 0 ? "true" : "false") + ", list: [" +
                  std::to_string(i) + ", " + std::to_string(i + 1) + "] };");
        }
        b.Add("</script>");
        b.Add("</head>");
        b.Add("<body>");
        b.Add("<div id=\"wrapper\">");
        b.Add("<header class=\"header\">");
        b.Add(
            "<p class=\"header-logo\"><a href=\"/\"><img src=\"/static/img/logo.png\" "
            "alt=\"Zelvo\"></a></p>");
        b.Add("<ul class=\"global-nav\">");
        for (int i = 0; i < 30; ++i) {
            b.Add("<li class=\"global-nav__item\"><a href=\"/feature/" + std::to_string(i) +
                  "/\">特集 " + std::to_string(i) + "</a></li>");
        }
        b.Add("</ul>");
        b.Add("</header>");
        return b;
    }();
    return block;
}

const Block& FooterBlock() {
    static const Block block = [] {
        Block b;
        b.Add("<div id=\"footer\">");
        b.Add("<ul class=\"footer-links\">");
        for (int i = 0; i < 40; ++i) {
            b.Add("<li><a href=\"/help/" + std::to_string(i) + "/\">ヘルプ " + std::to_string(i) +
                  "</a></li>");
        }
        b.Add("</ul>");
        b.Add("<p class=\"footer-copy\">&copy; Zelvo (sample)</p>");
        b.Add("</div>");
        b.Add("</div>");
        b.Add("</body>");
        b.Add("</html>");
        return b;
    }();
    return block;
}

}  // namespace

void WriteHeadStart(PageWriter& page, std::string_view title) {
    page.Line("<!DOCTYPE html>");
    page.Line("<html lang=\"ja\">");
    page.Line("<head>");
    page.Line("<meta charset=\"utf-8\">");
    // The title is inserted as given, without EscapeHtml.
    page.Line("<title>" + std::string(title) + " | Zelvo</title>");
}

void WriteHeadEnd(PageWriter& page) {
    const Block& block = HeadEndBlock();
    // Appends the prebuilt text and adds its 245 lines to the page's count.
    page.Block(block.text, block.lines);
}

void WriteFooter(PageWriter& page) {
    const Block& block = FooterBlock();
    page.Block(block.text, block.lines);
}

}  // namespace zelvo::sample
