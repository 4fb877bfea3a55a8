// The terminal programs as their users meet them: --version and --help
// without a display, the progress line on a pseudo-terminal of a given width,
// --quiet, and the manual pages as man renders them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "app/fetch_e2e_support.h"
#include "app/terminal_line.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

namespace zelvo {
namespace {

using namespace std::chrono_literals;
using namespace e2e;

// A program's exit code, stdout and stderr (kept in `dir`).
struct Printed {
    int exit_code = -1;
    std::string out;
    std::string err;
};

Printed RunWith(const std::vector<std::string>& argv, const std::string& dir) {
    const ProgramRun run = RunProgram(argv, dir + "/err.txt");
    return {run.exit_code, test::ReadFileBytes(dir + "/err.txt.out"), run.stderr_text};
}

TEST(TerminalPrograms, SayTheirVersionAndHelpWithoutADisplay) {
    // What a terminal without a desktop has: no display of any kind.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) ::unsetenv(name);
    test::TempDir dir;
    std::vector<std::string> programs = {ZELVO_FETCH, ZELVO_CATALOGUE, ZELVO_SAMPLE_MARKET};
#ifdef ZELVO_SEARCH
    programs.push_back(ZELVO_SEARCH);
#endif
    for (const std::string& program : programs) {
        const std::string name = std::filesystem::path(program).filename().string();
        const Printed version = RunWith({program, "--version"}, dir.path().string());
        EXPECT_EQ(version.exit_code, 0) << name << version.err;
        EXPECT_EQ(version.out, name + " " + ZELVO_VERSION + "\n");
        const Printed help = RunWith({program, "--help"}, dir.path().string());
        EXPECT_EQ(help.exit_code, 0) << name << help.err;
        EXPECT_NE(help.out.find("--version"), std::string::npos) << name << help.out;
    }
}

// zelvo-fetch on a pseudo-terminal `columns` wide: everything it wrote.
struct TerminalRun {
    int exit_code = -1;
    std::string screen;
};

TerminalRun RunOnTerminal(const std::vector<std::string>& argv, int columns,
                          const std::string& locale) {
    winsize size{};
    size.ws_row = 24;
    size.ws_col = static_cast<unsigned short>(columns);
    int master = -1;
    const pid_t pid = ::forkpty(&master, nullptr, nullptr, &size);
    if (pid < 0) return {};
    if (pid == 0) {
        ::setenv("LC_ALL", locale.c_str(), 1);
        std::vector<char*> args;
        for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    TerminalRun run;
    const auto limit = std::chrono::steady_clock::now() + kJobLimit;
    char buffer[4096];
    while (std::chrono::steady_clock::now() < limit) {
        pollfd poll_fd{master, POLLIN, 0};
        if (::poll(&poll_fd, 1, 200) <= 0) continue;
        const ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n <= 0) break;  // EIO once the program has ended and closed the terminal
        run.screen.append(buffer, static_cast<size_t>(n));
    }
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
    ::close(master);
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// The texts the terminal showed: each line, cut at every carriage return,
// without the erase-to-end-of-line sequence.
std::vector<std::string> Drawn(const std::string& screen) {
    std::vector<std::string> pieces;
    std::string piece;
    for (size_t i = 0; i < screen.size(); ++i) {
        if (screen.compare(i, 3, "\x1b[K") == 0) {
            i += 2;
        } else if (screen[i] == '\r' || screen[i] == '\n') {
            if (!piece.empty()) pieces.push_back(piece);
            piece.clear();
        } else {
            piece.push_back(screen[i]);
        }
    }
    if (!piece.empty()) pieces.push_back(piece);
    return pieces;
}

TEST(TerminalProgress, FitsTheTerminalShowsTheBarAndEndsWithTheSummary) {
    SampleMarket market;
    ASSERT_TRUE(market.ok()) << "no base address from the sample marketplace";
    struct Case {
        int columns;
        const char* locale;
        const char* left;     // how the time left reads
        const char* summary;  // and the summary
    } cases[] = {
        {60, "C.UTF-8", " left", " lines written, "},
        {120, "ja_JP.UTF-8", "残り ", "行書き込み、"},
    };
    for (const Case& c : cases) {
        JobFolder folder;
        // A search of 80 products with a short pause: many redraws.
        const TerminalRun run = RunOnTerminal(
            FetchArgv(folder, market.base(), market.CaFile(), folder.Csv(), "5", {"--order", "1"}),
            c.columns, c.locale);
        ASSERT_EQ(run.exit_code, 0) << run.screen;
        const std::vector<std::string> drawn = Drawn(run.screen);
        ASSERT_GE(drawn.size(), 2u) << run.screen;
        int progress_lines = 0;
        for (size_t i = 0; i + 1 < drawn.size(); ++i) {
            const std::string& line = drawn[i];
            EXPECT_LT(DisplayWidth(line), c.columns) << c.columns << ": " << line;
            if (line.rfind("[", 0) == 0 && line.find("%") != std::string::npos &&
                line.find(c.left) != std::string::npos) {
                ++progress_lines;
            }
            EXPECT_EQ(line.find("取得中"), std::string::npos) << line;
        }
        EXPECT_GE(progress_lines, 10) << run.screen;
        // The last thing on the screen is the summary, naming the file.
        EXPECT_NE(drawn.back().find(c.summary), std::string::npos) << drawn.back();
        EXPECT_NE(drawn.back().find(folder.Csv()), std::string::npos) << drawn.back();
        EXPECT_NE(drawn.back().find("80"), std::string::npos) << drawn.back();
    }
}

TEST(TerminalProgress, QuietSaysOnlyTheSummary) {
    SampleMarket market;
    ASSERT_TRUE(market.ok()) << "no base address from the sample marketplace";
    JobFolder folder;
    const ProgramRun run = Fetch(folder, market.base(), market.CaFile(),
                                 {"--word", "harbor", "--price-min", "5000", "--quiet"});
    EXPECT_EQ(run.exit_code, 0) << run.stderr_text;
    EXPECT_EQ(std::count(run.stderr_text.begin(), run.stderr_text.end(), '\n'), 1)
        << run.stderr_text;
    EXPECT_NE(run.stderr_text.find("行書き込み"), std::string::npos) << run.stderr_text;
}

// A missing CA file or output folder is refused before any request: the
// address leads nowhere, so an attempt would end as unreachable (3).
TEST(TerminalChecks, RefuseMissingFilesBeforeAnyRequest) {
    JobFolder folder;
    const std::string nowhere = "https://127.0.0.1:1/";
    struct Case {
        std::string csv;
        std::string ca_file;
        std::string words;
    } cases[] = {
        {folder.Csv(), folder.File("none.pem"), "--ca-file " + folder.File("none.pem")},
        {folder.File("no-such/out.csv"), "", "--out " + folder.File("no-such")},
    };
    for (const Case& c : cases) {
        std::vector<std::string> argv = FetchArgv(folder, nowhere, c.ca_file, c.csv, "0", {});
        const ProgramRun run = RunProgram(argv, folder.Log());
        EXPECT_EQ(run.exit_code, 2) << run.stderr_text;
        EXPECT_NE(run.stderr_text.find(c.words), std::string::npos) << run.stderr_text;
    }
}

#ifdef ZELVO_COMPLETION_DIR
// What bash offers after each command line (the last word being completed).
TEST(BashCompletion, OffersTheOptionsAndTheTopLevelCategoriesByName) {
    test::TempDir dir;
    const std::string script = dir.File("complete.sh");
    test::WriteFileBytes(script, std::string("source '") + ZELVO_COMPLETION_DIR +
                                     "/zelvo-fetch'\n" + "source '" + ZELVO_COMPLETION_DIR +
                                     "/zelvo-catalogue'\n" +
                                     R"(complete_line() {
    local function=$1; shift
    COMP_WORDS=("$@"); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); COMPREPLY=()
    "$function"
    echo "${COMPREPLY[*]}"
}
complete_line _zelvo_fetch "$1" --top-cat
complete_line _zelvo_fetch "$1" --data-dir "$3" --top-category メ
complete_line _zelvo_fetch "$1" --order ""
complete_line _zelvo_catalogue "$2" show --top-l
)");
    const Printed shown = RunWith({"/bin/bash", script, ZELVO_FETCH, ZELVO_CATALOGUE,
                                   std::filesystem::path(ZELVO_CATALOGUE).parent_path().string()},
                                  dir.path().string());
    EXPECT_EQ(shown.exit_code, 0) << shown.err;
    EXPECT_EQ(shown.out, "--top-category\nメンズファッション\n0 1 2 3 4\n--top-level\n")
        << shown.err;
}
#endif

#ifdef ZELVO_MAN_DIR
TEST(ManualPages, ManRendersEachPage) {
    if (!std::filesystem::exists("/usr/bin/man")) GTEST_SKIP() << "man is not installed";
    ::setenv("MANWIDTH", "80", 1);
    // A UTF-8 locale that every system has, so that the Japanese pages show too.
    const std::string locale = ::getenv("LC_ALL") ? ::getenv("LC_ALL") : "";
    ::setenv("LC_ALL", "C.UTF-8", 1);
    test::TempDir dir;
    std::vector<std::string> pages;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(ZELVO_MAN_DIR)) {
        if (entry.path().extension() == ".1") pages.push_back(entry.path().string());
    }
    // zelvo-fetch and zelvo-catalogue in both languages, zelvo-sample-market; zelvo-search's
    // two only in a build with the window.
    EXPECT_GE(pages.size(), 5u);
    for (const std::string& page : pages) {
        const Printed shown =
            RunWith({"/usr/bin/man", "--warnings", "-P", "cat", "-l", page}, dir.path().string());
        EXPECT_EQ(shown.exit_code, 0) << page << shown.err;
        EXPECT_EQ(shown.err, "") << page;
        const std::string name = std::filesystem::path(page).stem().string();
        EXPECT_NE(shown.out.find(name), std::string::npos) << page;
        EXPECT_NE(shown.out.find("--version"), std::string::npos) << page << shown.out;
    }
    ::setenv("LC_ALL", locale.c_str(), 1);
}
#endif

}  // namespace
}  // namespace zelvo
