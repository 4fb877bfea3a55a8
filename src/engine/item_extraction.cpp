#include "engine/item_extraction.h"

#include <algorithm>
#include <cstdio>

#include "engine/csv_file.h"
#include "engine/item_page.h"
#include "engine/sha256.h"
#include "settings/program_folder.h"
#include "text/cp932_text.h"
#include "text/page_lines.h"
#include "web/marketplace.h"

namespace zelvo {

bool IsSafeFileStem(std::string_view item_id) {
    if (item_id.empty() || item_id == "." || item_id == "..") return false;
    for (char c : item_id) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) return false;
        switch (c) {
            case '/':
            case '\\':
            case '<':
            case '>':
            case ':':
            case '"':
            case '|':
            case '?':
            case '*':
                return false;
            default:
                break;
        }
    }
    return true;
}

namespace {

// A stem longer than kMaxPictureStemBytes: its start, cut on a whole UTF-8
// character, "~" and the digest of the whole stem. 4 bytes longer than the
// longest stem kept as it is, less what the cut takes off (a character of
// up to 4 bytes), so always longer than any stem kept as it is.
std::string ShortenedStem(const std::string& utf8) {
    constexpr size_t kPrefixBytes = kMaxPictureStemBytes + 4 - 1 - 2 * kPictureStemDigestBytes;
    size_t end = kPrefixBytes;
    while (end > 0 && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80) --end;
    return utf8.substr(0, end) + "~" + Sha256Hex(utf8, kPictureStemDigestBytes);
}

}  // namespace

std::optional<std::string> PictureFileStem(std::string_view item_id) {
    if (!IsSafeFileStem(item_id)) return std::nullopt;
    const bool ascii = std::all_of(item_id.begin(), item_id.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    std::string utf8(item_id);
    if (!ascii) {
        // File names are UTF-8 here. An ID with bytes CP932 cannot map ("?") or
        // with a character of two codes would name its pictures after another ID.
        utf8 = Cp932ToUtf8(item_id);
        if (Utf8ToCp932(utf8) != item_id) return std::nullopt;
    }
    if (utf8.size() > kMaxPictureStemBytes) return ShortenedStem(utf8);
    return utf8;
}

std::string PictureFilePath(std::string_view image_dir, std::string_view item_id, int number) {
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, "_%2.2d.jpg", number);
    std::string path =
        image_dir.empty() ? std::string() : WithTrailingSlash(std::string(image_dir));
    path.append(item_id).append(suffix);
    return path;
}

std::vector<DownloadRequest> PictureDownloads(const std::string& image_dir,
                                              const ProductRecord& record) {
    std::vector<DownloadRequest> downloads;
    const std::optional<std::string> stem = PictureFileStem(record.Column(Col::kItemId));
    if (!stem) return downloads;
    for (int number = 1; number <= kPictureCount; ++number) {
        const std::string& address = record.Column(PictureColumn(number));
        if (!address.empty()) {
            downloads.push_back({address, PictureFilePath(image_dir, *stem, number)});
        }
    }
    return downloads;
}

void DownloadItemPictures(JobContext& context, const ProductRecord& record) {
    context.StartPictures(PictureDownloads(context.job.ImageDir, record));
    context.FinishPictures();
}

void ExtractItemPage(JobContext& context, const std::string& item_id) {
    if (context.SkipWrittenBefore(item_id)) return;  // a resumed job wrote it already
    const std::string address = ItemPageAddress(context.job.BaseAddress, item_id);
    PageLines lines;
    // During an outage no line is written; the product is fetched again after it.
    const FetchResult fetched = context.FetchItemPage(address, lines);
    const ProductRecord record =
        ExtractItemRecord(lines, item_id, address, context.job.BaseAddress, context.Stop());
    // A walk that a stop cut short says nothing about the page.
    if (fetched.answered() && fetched.ok_status() && !context.StopRequested()) {
        CountItemPage(context.progress.Watch, record);
    }
    // The pictures download all at once during the pause after the page; the
    // line is written, and the next page asked for, once both are over.
    const bool pictures = context.job.CheckImage && !context.StopRequested();
    if (pictures) context.StartPictures(PictureDownloads(context.job.ImageDir, record));
    context.Wait();
    if (pictures) context.FinishPictures();
    if (context.StopRequested() || record.Column(Col::kItemId).empty()) return;
    context.WriteProductLine(record);
}

}  // namespace zelvo
