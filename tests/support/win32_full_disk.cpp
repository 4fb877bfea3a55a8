/*
 * Windows cannot limit a process's file size, so FileSizeLimit only records why it cannot act;
 * DiskQuotaError gives the quota error's number.
 */
#include "platform/win32_system.h"
#include "support/full_disk.h"

namespace zelvo::test {

FileSizeLimit::FileSizeLimit(std::uint64_t) {
    why_not_ = "Windows has no limit on the size of a process's files to play a full disk with";
}

FileSizeLimit::~FileSizeLimit() = default;

int DiskQuotaError() {
    constexpr DWORD kDiskQuotaExceeded = 1295;  // ERROR_DISK_QUOTA_EXCEEDED
    return platform::win32::ErrorNumber(kDiskQuotaExceeded);
}

}  // namespace zelvo::test
