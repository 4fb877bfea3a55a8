// Page lines from what only Windows has: a named pipe.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32_system.h"
#include "text/page_lines.h"

namespace zelvo {
namespace {

TEST(LoadPageLines, ReadsAFileWhoseSizeIsNotKnownBeforehand) {
    // A pipe reports no size, so the body grows as it arrives; the writer's
    // end of the pipe is the end of the body.
    const std::wstring name =
        L"\\\\.\\pipe\\zelvo-page-lines-" + std::to_wstring(::GetCurrentProcessId());
    const HANDLE pipe = ::CreateNamedPipeW(name.c_str(), PIPE_ACCESS_OUTBOUND,
                                           PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096, 4096, 0, nullptr);
    ASSERT_NE(pipe, INVALID_HANDLE_VALUE) << ::GetLastError();
    std::string body;
    std::vector<std::string> rows;
    for (int i = 0; i < 20000; ++i) {
        rows.push_back("row " + std::to_string(i));
        body += rows.back() + "\n";
    }
    std::thread writer([&] {
        // Connected when the reader has opened it (or had before this call).
        if (!::ConnectNamedPipe(pipe, nullptr) && ::GetLastError() != ERROR_PIPE_CONNECTED) {
            ::CloseHandle(pipe);
            return;
        }
        for (size_t at = 0; at < body.size();) {
            DWORD written = 0;
            const DWORD chunk = static_cast<DWORD>(std::min<size_t>(body.size() - at, 3000));
            if (!::WriteFile(pipe, body.data() + at, chunk, &written, nullptr)) break;
            at += written;
        }
        ::FlushFileBuffers(pipe);  // until the reader has taken every byte
        ::CloseHandle(pipe);
    });
    PageLines page;
    const bool loaded = LoadPageLines(platform::win32::Utf8FromWide(name), page);
    if (!loaded) {
        // A writer that still waits for its reader is let go.
        ::CloseHandle(
            ::CreateFileW(name.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    }
    writer.join();
    ASSERT_TRUE(loaded);
    std::vector<std::string> lines;
    for (size_t i = 0; i < page.size(); ++i) lines.emplace_back(page[i]);
    EXPECT_EQ(lines, rows);
}

}  // namespace
}  // namespace zelvo
