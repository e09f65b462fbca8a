// The settings file saved in place where it cannot be replaced whole: a
// file with more than one name, and a folder the user may not add files to.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "settings/settings_file.h"
#include "tests/settings/settings_dir_test.h"

namespace {

class SettingsInPlaceTest : public SettingsDirTest {};

SettingsValues Sample() {
    SettingsValues v;
    v.portSel = 2;
    v.txText = "ab";
    v.slots[24] = "AT";
    return v;
}

std::string ContentOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

// A file with more than one name (a hard link, as some managed folders
// keep): written in place, so every name sees the new settings. The old
// content is longer than the new, which must not keep its tail.
TEST_F(SettingsInPlaceTest, AHardLinkedFileIsSavedInPlaceAndTheLinkKept) {
    const std::string path = write(std::string(5000, 'x'));
    const std::string other = dir.file("shared.ini");
    ASSERT_EQ(::link(path.c_str(), other.c_str()), 0);
    ASSERT_TRUE(SaveSettingsFile(path, Sample()).ok());
    struct stat mine {
    }, theirs{};
    ASSERT_EQ(::stat(path.c_str(), &mine), 0);
    ASSERT_EQ(::stat(other.c_str(), &theirs), 0);
    EXPECT_EQ(mine.st_ino, theirs.st_ino);
    EXPECT_EQ(mine.st_nlink, 2u);
    EXPECT_EQ(ContentOf(other), SettingsFileText(Sample()));
}

// A shared folder the user may not add files to, holding a settings file
// the user may write: no temporary file can be made beside it, so the file
// is written in place. Root adds files anywhere, so as root the save runs
// in a child that has become nobody, the file's owner.
TEST_F(SettingsInPlaceTest, AWritableFileInAReadOnlyDirectoryIsSavedInPlace) {
    const std::string path = write(std::string(5000, 'x'));
    ASSERT_EQ(::chmod(dir.path().c_str(), 0555), 0);
    if (::geteuid() == 0) {
        constexpr uid_t kNobody = 65534;
        ASSERT_EQ(::chown(path.c_str(), kNobody, kNobody), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(2);
            ::_exit(SaveSettingsFile(path, Sample()).ok() ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    } else {
        const platform::Status saved = SaveSettingsFile(path, Sample());
        EXPECT_TRUE(saved.ok()) << saved.message();
    }
    ::chmod(dir.path().c_str(), 0755);
    EXPECT_EQ(ContentOf(path), SettingsFileText(Sample()));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              1);
}

}  // namespace
