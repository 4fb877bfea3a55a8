#include "platform/process.h"
#include "platform/win32_system.h"

namespace zelvo::platform {

long CurrentProcessId() {
    return static_cast<long>(::GetCurrentProcessId());
}

bool ProcessRunning(long pid) {
    if (pid <= 0) return false;
    HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE,
                                   static_cast<DWORD>(pid));
    if (process == nullptr) {
        // No such process; or one that this user may not look at, which runs.
        return ::GetLastError() == ERROR_ACCESS_DENIED;
    }
    // A process that has ended but is still held open by another is signalled.
    const bool running = ::WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    ::CloseHandle(process);
    return running;
}

}  // namespace zelvo::platform
