#include "web/page_file.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/temp_dir.h"

namespace zelvo {
namespace {

namespace fs = std::filesystem;

// The pid of a process that has ended and been reaped.
pid_t EndedProcess() {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

// Only the files of this kind that a program which has ended left behind go;
// those of running programs, and names of another shape, stay.
TEST(OwnedFiles, OnlyThoseOfEndedProgramsAreRemoved) {
    test::TempDir dir;
    const std::string ended = std::to_string(EndedProcess());
    const std::string running = std::to_string(::getpid());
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

    RemoveFilesOfEndedPrograms(dir.path().string(), ".part-");
    EXPECT_FALSE(fs::exists(dir.File(removed)));
    for (const std::string& name : kept) EXPECT_TRUE(fs::exists(dir.File(name))) << name;
}

// A page file is made new, named with this program's number, and gone with
// the object; a long base name is cut on a whole character.
TEST(OwnedFiles, APageFileIsTheProgramsOwnAndGoesWithIt) {
    test::TempDir dir;
    const std::string folder = dir.path().string() + "/";
    std::string path;
    {
        std::string error;
        const std::optional<PageFile> page = PageFile::Create(folder, error);
        ASSERT_TRUE(page.has_value()) << error;
        path = page->path();
        EXPECT_EQ(path.rfind(folder + "page-" + std::to_string(::getpid()) + "-", 0), 0u);
        EXPECT_TRUE(fs::exists(path));
    }
    EXPECT_FALSE(fs::exists(path));

    std::string long_name;
    while (long_name.size() < kMaxOwnedFileStem + 10) long_name += "\xE3\x81\x82";  // あ
    std::string error;
    const std::optional<std::string> made = CreateOwnedFile(folder + long_name, ".part-", error);
    ASSERT_TRUE(made.has_value()) << error;
    const std::string stem = fs::path(*made).filename().string();
    EXPECT_EQ(stem.substr(0, stem.find(".part-")), long_name.substr(0, 99));  // 33 whole characters

    EXPECT_FALSE(CreateOwnedFile(folder + "no/such/a.jpg", ".part-", error).has_value());
    EXPECT_NE(error.find("cannot create " + folder + "no/such/a.jpg.part-"), std::string::npos);
    EXPECT_NE(error.find("No such file or directory"), std::string::npos);
}

}  // namespace
}  // namespace zelvo
