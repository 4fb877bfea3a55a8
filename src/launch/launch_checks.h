// The checks and normalisations a job's inputs go through before it starts,
// shared by the window and the headless program. Texts are UTF-8 here: both
// front ends hold their inputs in UTF-8 and convert when they build the job.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zelvo {

// The longest inputs a job takes, in characters: the keyword, the seller ID
// (or the address of the seller's page) and each price bound, in digits. The
// window's edits hold no more; the headless program refuses more.
inline constexpr int kMaxWordCharacters = 30;
inline constexpr int kMaxSellerCharacters = 45;
inline constexpr int kMaxPriceDigits = 7;

enum class LaunchError {
    kNone,
    kSellerEmpty,         // 出品者ID項目の入力されていません。
    kSellerInvalid,       // 出品者ID項目の入力が正しくありません。
    kImageFolderEmpty,    // 商品画像の保存先が指定されていません。
    kImageFolderMissing,  // 指定された商品画像保存フォルダが見つかりません。
    kImageFolderNotWritable,  // 指定された商品画像保存フォルダに書き込むことができません。
    kCsvInUse,  // 選択されたファイルが他のアプリケーションで使用中の為\n開くことができませんでした。
    kCsvFolderMissing,      // 保存先のフォルダが見つかりません。
    kCsvFolderNotWritable,  // 保存先のフォルダに書き込むことができません。
};

// The user's message for a failed check (UTF-8); empty for kNone.
std::string_view LaunchMessage(LaunchError error);

// LaunchMessage, followed for kImageFolderNotWritable by a line break and
// `image_folder`, so the user sees which folder is meant.
std::string ComposeLaunchMessage(LaunchError error, std::string_view image_folder);

struct SellerCheck {
    LaunchError error = LaunchError::kNone;
    std::string seller;  // the bare seller ID when error is kNone
};

// Accepts a seller ID or the address of a seller's page. ".html" is removed
// in any case; an address ("http" first) gives the piece after its first
// "buyer" piece that has one; the result must read as a number other than 0.
SellerCheck NormaliseSeller(std::string_view text);

// Both bounds given and the lower one greater: the two are swapped and
// written as decimal numbers (a text that is not a number counts as 0).
// Returns whether they were swapped.
bool SwapPriceBounds(std::string& price_min, std::string& price_max);

struct FolderCheck {
    LaunchError error = LaunchError::kNone;
    // Trimmed, ending in "/", when error is kNone or kImageFolderNotWritable.
    std::string folder;
};

// The picture folder must be given, exist, and let this process create files
// in it (write and search permission, a file system not mounted read-only).
FolderCheck CheckImageFolder(std::string_view text);

// "ZELVO商品一覧.csv", or "ZELVO商品一覧_" + the entry without "/" + ".csv" for a
// search in a top-level category other than all categories (UTF-8).
std::string DefaultCsvName(bool seller_mode, int category_index, std::string_view category_entry);

// Appends ".csv" unless the file name already ends in an extension that is
// ".csv" in any letter case ("list" -> "list.csv", "list.txt" -> "list.txt.csv").
std::string WithCsvExtension(std::string_view path);

struct CsvPathCheck {
    LaunchError error = LaunchError::kNone;
    std::string folder;  // the file's folder ("." for a bare name)
    std::string reason;  // the system's reason when the folder cannot be written
};

// Whether a job can make its CSV file at `path`: kCsvInUse when `path` is a
// folder, kCsvFolderMissing when its folder does not exist,
// kCsvFolderNotWritable when that folder cannot take new files. Removes
// nothing: an existing file stays until the job's new file replaces it.
CsvPathCheck CheckCsvPath(const std::string& path);

// The user's message for a failed CsvPathCheck: LaunchMessage, then for a
// folder the folder on a line of its own and the system's reason.
std::string ComposeCsvPathMessage(const CsvPathCheck& check);

}  // namespace zelvo
