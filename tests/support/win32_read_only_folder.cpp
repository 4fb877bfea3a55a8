#include <aclapi.h>

#include "platform/win32_system.h"
#include "support/read_only_folder.h"

namespace zelvo::test {

// On Windows a folder refuses new files when its access list denies them:
// an entry that denies everyone (its owner, an administrator) to add a file or
// a folder goes first, and the list is put back afterwards. `check` runs in
// this process. Skipped where the system does not keep to the list (wine).
ReadOnlyRun RunWithReadOnlyFolder(const std::string& folder,
                                  const std::function<std::string()>& check) {
    ReadOnlyRun run;
    std::wstring path = platform::win32::SystemPath(folder);
    PACL old_list = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (::GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                nullptr, &old_list, nullptr, &descriptor) != ERROR_SUCCESS) {
        run.skipped = "the folder's access list cannot be read";
        return run;
    }
    BYTE everyone[SECURITY_MAX_SID_SIZE];
    DWORD sid_size = sizeof everyone;
    ::CreateWellKnownSid(WinWorldSid, nullptr, everyone, &sid_size);
    EXPLICIT_ACCESS_W deny{};
    deny.grfAccessPermissions = FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY;
    deny.grfAccessMode = DENY_ACCESS;
    deny.grfInheritance = NO_INHERITANCE;
    deny.Trustee.TrusteeForm = TRUSTEE_IS_SID;
    deny.Trustee.TrusteeType = TRUSTEE_IS_WELL_KNOWN_GROUP;
    deny.Trustee.ptstrName = reinterpret_cast<LPWSTR>(everyone);
    PACL new_list = nullptr;
    if (::SetEntriesInAclW(1, &deny, old_list, &new_list) != ERROR_SUCCESS ||
        ::SetNamedSecurityInfoW(path.data(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                nullptr, new_list, nullptr) != ERROR_SUCCESS) {
        run.skipped = "the folder's access list cannot be changed";
    } else {
        // Whether the system keeps to it: a file made there must be refused.
        const std::wstring probe = path + L"\\read-only-probe";
        const HANDLE made =
            ::CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                          FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (made != INVALID_HANDLE_VALUE) {
            ::CloseHandle(made);
            run.skipped = "the system does not keep to a folder's access list (wine does not)";
        } else {
            run.ran = true;
            run.failure = check();
        }
        ::SetNamedSecurityInfoW(path.data(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                nullptr, old_list, nullptr);
    }
    if (new_list != nullptr) ::LocalFree(new_list);
    ::LocalFree(descriptor);
    return run;
}

}  // namespace zelvo::test
