#include "web/page_file.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "platform/paths.h"
#include "platform/process.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

namespace zelvo {
namespace {

namespace fs = std::filesystem;

const bool kEndsAtOnce = test::ChildRole("ends-at-once", [] { return 0; });

// The number of a process that has ended.
long EndedProcess() {
    const auto child = test::ChildProcess::PlayRole("ends-at-once");
    EXPECT_EQ(child->Wait(std::chrono::seconds(30)), 0);
    return child->pid();
}

// Only the files of this kind that a program which has ended left behind go;
// those of running programs, and names of another shape, stay.
TEST(OwnedFiles, OnlyThoseOfEndedProgramsAreRemoved) {
    test::TempDir dir;
    const std::string ended = std::to_string(EndedProcess());
    const std::string running = std::to_string(platform::CurrentProcessId());
    const std::string removed = "a.jpg.part-" + ended + "-Ab3dEf";
    const std::string kept[] = {
        "b.jpg.part-" + running + "-Ab3dEf",
        "c.jpg.part-" + ended + "-Ab3",  // not six random characters
        "d.jpg.part-x" + ended + "-Ab3dEf",
        "page-" + ended + "-Ab3dEf",  // another marker
        "e.jpg",
    };
    test::WriteFileBytes(dir.File(removed), "");
    for (const std::string& name : kept) test::WriteFileBytes(dir.File(name), "");

    RemoveFilesOfEndedPrograms(platform::Utf8FromPath(dir.path()), ".part-");
    EXPECT_FALSE(fs::exists(dir.File(removed)));
    for (const std::string& name : kept) EXPECT_TRUE(fs::exists(dir.File(name))) << name;
}

// A page file is made new, named with this program's number, and gone with
// the object; a long base name is cut on a whole character.
TEST(OwnedFiles, APageFileIsTheProgramsOwnAndGoesWithIt) {
    test::TempDir dir;
    const std::string folder = platform::Utf8FromPath(dir.path()) + "/";
    std::string path;
    {
        std::string error;
        const std::optional<PageFile> page = PageFile::Create(folder, error);
        ASSERT_TRUE(page.has_value()) << error;
        path = page->path();
        EXPECT_EQ(
            path.rfind(folder + "page-" + std::to_string(platform::CurrentProcessId()) + "-", 0),
            0u);
        EXPECT_TRUE(fs::exists(platform::PathFromUtf8(path)));
    }
    EXPECT_FALSE(fs::exists(platform::PathFromUtf8(path)));

    std::string long_name;
    while (long_name.size() < kMaxOwnedFileStem + 10) long_name += "\xE3\x81\x82";  // あ
    std::string error;
    const std::optional<std::string> made = CreateOwnedFile(folder + long_name, ".part-", error);
    ASSERT_TRUE(made.has_value()) << error;
    const std::string stem = platform::Utf8FromPath(platform::PathFromUtf8(*made).filename());
    EXPECT_EQ(stem.substr(0, stem.find(".part-")), long_name.substr(0, 99));  // 33 whole characters

    EXPECT_FALSE(CreateOwnedFile(folder + "no/such/a.jpg", ".part-", error).has_value());
    EXPECT_NE(error.find("cannot create " + folder + "no/such/a.jpg.part-"), std::string::npos);
    EXPECT_NE(error.find("No such file or directory"), std::string::npos);
}

}  // namespace
}  // namespace zelvo
