/*
 * Checks and normalises a job's inputs before it starts. Each check returns a LaunchError, which
 * is kNone when the input passes, along with the normalised seller, folder or path. LaunchMessage
 * turns an error into the user's Japanese text. ComposeLaunchMessage and ComposeCsvPathMessage add
 * the folder or the system's reason to that text. The seller, price, picture-folder and CSV-path
 * checks do not depend on each other.
 */
#include "launch/launch_checks.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/files.h"
#include "platform/paths.h"
#include "settings/program_folder.h"
#include "text/cp932_search.h"

namespace zelvo {
namespace {

// The value of a text that reads whole as a finite decimal number; 0 otherwise.
double ReadNumber(const std::string& text) {
    if (text.empty()) return 0;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // strtod skips leading spaces and stops at the first character it cannot read, so "12a" gives
    // 0; "inf" and "nan" are read but are not finite, so they give 0 too.
    if (end != text.c_str() + text.size() || !std::isfinite(value)) return 0;
    return value;
}

}  // namespace

std::string_view LaunchMessage(LaunchError error) {
    switch (error) {
        case LaunchError::kNone:
            return {};
        case LaunchError::kSellerEmpty:
            return "出品者ID項目の入力されていません。";
        case LaunchError::kSellerInvalid:
            return "出品者ID項目の入力が正しくありません。";
        case LaunchError::kImageFolderEmpty:
            return "商品画像の保存先が指定されていません。";
        case LaunchError::kImageFolderMissing:
            return "指定された商品画像保存フォルダが見つかりません。";
        case LaunchError::kImageFolderNotWritable:
            return "指定された商品画像保存フォルダに書き込むことができません。";
        case LaunchError::kCsvInUse:
            return "選択されたファイルが他のアプリケーションで使用中の為\n開くことができませんでし"
                   "た。";
        case LaunchError::kCsvFolderMissing:
            return "保存先のフォルダが見つかりません。";
        case LaunchError::kCsvFolderNotWritable:
            return "保存先のフォルダに書き込むことができません。";
    }
    return {};
}

std::string ComposeLaunchMessage(LaunchError error, std::string_view image_folder) {
    std::string message(LaunchMessage(error));
    // Only this error names the folder; the other errors get their message alone.
    if (error == LaunchError::kImageFolderNotWritable) message.append("\n").append(image_folder);
    return message;
}

SellerCheck NormaliseSeller(std::string_view text) {
    std::string s = Trim(text);
    if (s.empty()) return {LaunchError::kSellerEmpty, {}};
    // ".html" is removed first, so an address ending "/buyer/123.html" leaves "123" as the piece
    // after "buyer".
    s = RemoveAllNoCase(s, ".html");
    if (s.rfind("http", 0) == 0) {
        std::vector<std::string> pieces;
        SplitText(s, "/", pieces);
        bool found = false;
        // Stopping one short of the end means a "buyer" that is the last piece has nothing after
        // it and is not found.
        for (size_t i = 0; i + 1 < pieces.size(); ++i) {
            if (EqualsNoCase(pieces[i], "buyer")) {
                s = pieces[i + 1];
                found = true;
                break;
            }
        }
        if (!found) return {LaunchError::kSellerInvalid, {}};
    }
    // A text that is not a number and the text "0" both read as 0 and are refused. The seller kept
    // is the trimmed text, not the parsed value, so "00123" stays as typed.
    if (ReadNumber(s) == 0) return {LaunchError::kSellerInvalid, {}};
    return {LaunchError::kNone, s};
}

bool SwapPriceBounds(std::string& price_min, std::string& price_max) {
    // With either bound blank nothing is compared or changed.
    if (TrimView(price_min).empty() || TrimView(price_max).empty()) return false;
    const int low = ToIntOr(Trim(price_min), 0);
    const int high = ToIntOr(Trim(price_max), 0);
    // Example: a minimum of "500" and a maximum of "100" give low 500 > high 100, so the minimum
    // becomes "100" and the maximum "500". A minimum of "abc" counts as 0 and is never swapped.
    if (low <= high) return false;
    price_min = std::to_string(high);
    price_max = std::to_string(low);
    return true;
}

FolderCheck CheckImageFolder(std::string_view text) {
    std::string folder = Trim(text);
    if (folder.empty()) return {LaunchError::kImageFolderEmpty, {}};
    std::error_code ec;
    // With an error_code, a path that cannot be examined reads as no folder and is reported as
    // missing.
    if (!std::filesystem::is_directory(platform::PathFromUtf8(folder), ec)) {
        return {LaunchError::kImageFolderMissing, {}};
    }
    // Found now rather than at the first picture, when the job is under way and
    // each failed download would only be skipped.
    int error = 0;
    const bool writable = platform::FolderTakesNewFiles(folder, error);
    // The folder is returned even when it cannot be written, so the message can show it.
    return {writable ? LaunchError::kNone : LaunchError::kImageFolderNotWritable,
            WithTrailingSlash(std::move(folder))};
}

std::string DefaultCsvName(bool seller_mode, int category_index, std::string_view category_entry) {
    std::string name = "ZELVO商品一覧";
    // Slashes are dropped because they would separate folders in the file name: the entry "本/雑誌"
    // gives "ZELVO商品一覧_本雑誌.csv".
    if (!seller_mode && category_index > 0) {
        name += "_";
        for (char c : category_entry) {
            if (c != '/') name.push_back(c);
        }
    }
    return name + ".csv";
}

std::string WithCsvExtension(std::string_view path) {
    // Only the file name is searched for a dot, so a dot in a folder name ("a.b/list") does not
    // count as an extension.
    const std::string_view file = path.substr(platform::FileNameStart(path));
    const size_t dot = file.find_last_of('.');
    if (dot != std::string_view::npos && EqualsNoCase(file.substr(dot), ".csv")) {
        return std::string(path);
    }
    return std::string(path) + ".csv";
}

CsvPathCheck CheckCsvPath(const std::string& path) {
    namespace fs = std::filesystem;
    CsvPathCheck check;
    std::error_code ec;
    const fs::path csv = platform::PathFromUtf8(path);
    check.folder = platform::Utf8FromPath(csv.parent_path());
    // A bare name such as "out.csv" has an empty parent path, so "." stands for the current
    // folder.
    if (check.folder.empty()) check.folder = ".";
    // symlink_status does not follow links, so a link that points to a folder is not caught here.
    // A missing file is not a folder, so the checks go on.
    if (fs::is_directory(fs::symlink_status(csv, ec))) {
        check.error = LaunchError::kCsvInUse;
        return check;
    }
    if (!fs::is_directory(platform::PathFromUtf8(check.folder), ec)) {
        check.error = LaunchError::kCsvFolderMissing;
        return check;
    }
    // The job writes a file of its own beside it and renames it at the end:
    // the folder must take new files.
    if (int error = 0; !platform::FolderTakesNewFiles(check.folder, error)) {
        check.error = LaunchError::kCsvFolderNotWritable;
        // Only this failure has a system reason to show.
        check.reason = platform::SystemErrorText(error);
    }
    return check;
}

std::string ComposeCsvPathMessage(const CsvPathCheck& check) {
    std::string message(LaunchMessage(check.error));
    if (check.error == LaunchError::kCsvFolderMissing ||
        check.error == LaunchError::kCsvFolderNotWritable) {
        // kCsvInUse names no folder, because the path itself is the problem.
        message.append("\n").append(check.folder);
    }
    if (!check.reason.empty()) message.append("\n(").append(check.reason).append(")");
    return message;
}

}  // namespace zelvo
