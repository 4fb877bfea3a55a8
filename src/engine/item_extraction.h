// One product from its item page to its CSV line.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/job_context.h"
#include "engine/product_record.h"

namespace zelvo {

// Fetches the product's item page, extracts its record, downloads its pictures
// (all at once, during the pause after the page) when the job asks for them, and
// appends its line (setting JobResult) unless the stop request is set or the
// item ID is empty. A product that a resumed job wrote already is skipped. A
// page without an answer while the marketplace is down waits for it
// (JobContext::AwaitMarketplace) and is fetched again.
void ExtractItemPage(JobContext& context, const std::string& item_id);

// Downloads the pictures of the kPictureCount picture columns into the job's
// image folder as ItemID_NN.jpg (NN = the picture's number, ItemID the
// PictureFileStem), skipping empty columns, all at once, and waits for them;
// a stop request aborts them. Nothing is saved for an item ID without a stem.
void DownloadItemPictures(JobContext& context, const ProductRecord& record);

// The downloads of a product's pictures (image_dir + ItemID_NN.jpg for each
// picture column that is not empty); none for an ID that is not a safe file stem.
std::vector<DownloadRequest> PictureDownloads(const std::string& image_dir,
                                              const ProductRecord& record);

// True iff `item_id` may stand at the start of a picture file name: not empty,
// not "." or "..", and without "/", "\", a control byte (below 0x20, or 0x7F)
// or one of < > : " | ? *. Such a stem keeps every picture directly in the
// chosen folder, on POSIX and Windows alike.
bool IsSafeFileStem(std::string_view item_id);

// The longest picture file stem kept as it is, in bytes of UTF-8, and how
// many bytes of the digest name a longer one (in twice as many hex digits).
inline constexpr size_t kMaxPictureStemBytes = 120;
inline constexpr size_t kPictureStemDigestBytes = 16;

// The start of the picture file names of item `item_id` (CP932): the ID in
// UTF-8. An ID longer than kMaxPictureStemBytes in UTF-8 is shortened so that
// its names fit every file system: its first 91 bytes (fewer when that would
// cut a character), "~" and the first 32 hex digits of the SHA-256 of its
// whole UTF-8 form, 121 to 124 bytes in all, longer than any ID kept as it is,
// so no two IDs share their pictures' names. nullopt when the ID is not a safe
// file stem, or when its UTF-8 form does not convert back to the same bytes
// (a byte sequence CP932 cannot map, or a character that has a second code).
std::optional<std::string> PictureFileStem(std::string_view item_id);

// image_dir (a "/" added when it lacks one) + item ID + "_" + two digits + ".jpg".
std::string PictureFilePath(std::string_view image_dir, std::string_view item_id, int number);

}  // namespace zelvo
