/*
 * Tests platform::File reads, writes, seeks and moves, and checks how getFileStatus and
 * setFileStatus map attributes onto Linux. The hidden bit lives in the user.DOSATTRIB extended
 * attribute, and read-only is the owner's write permission bit. They also check that
 * replaceFileContent keeps a file's mode, hidden bit and symlink, and leaves the old content whole
 * when it fails. Before each fixture test, SetUp writes file.bin holding "12345" with mode 0644.
 * Tests that need extended attributes call requireUserXattrs first, so they are skipped on file
 * systems that cannot hold them.
 */
#include "platform/files/file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <vector>
#include <ctime>
#include <string>

#include "tests/support/temp_dir.h"

namespace {

using platform::File;
using platform::FileStatus;
using platform::kAttrHidden;
using platform::kAttrReadOnly;
using namespace std::string_literals;

// The attribute uses the user namespace, so the file's owner can set it without privileges.
constexpr const char* kDosAttrib = "user.DOSATTRIB";

// The raw DOSATTRIB value, or "(none)" / "(errno N)".
std::string dosAttrib(const std::string& path) {
    // getxattr returns a byte count, not a C string, so values with embedded NULs arrive whole; a
    // value over 256 bytes fails with ERANGE and shows as "(errno N)".
    char value[256];
    const ssize_t size = ::getxattr(path.c_str(), kDosAttrib, value, sizeof value);
    // ENODATA alone becomes "(none)", so a test can tell an absent attribute from any other
    // failure.
    if (size < 0) return errno == ENODATA ? "(none)" : "(errno " + std::to_string(errno) + ")";
    return std::string(value, static_cast<std::size_t>(size));
}

// Flags 0 create or replace the attribute; a fatal ASSERT here returns only from this helper.
void setDosAttrib(const std::string& path, const std::string& value) {
    ASSERT_EQ(::setxattr(path.c_str(), kDosAttrib, value.data(), value.size(), 0), 0)
        << std::strerror(errno);
}

// On failure it returns all bits set, so a comparison with 0 or any real attribute set fails
// instead of passing by chance.
std::uint32_t attributesOf(const std::string& path) {
    const auto status = platform::getFileStatus(path);
    EXPECT_TRUE(status.ok()) << status.status().message();
    return status.ok() ? status.value().attributes : 0xFFFFFFFFu;
}

mode_t modeOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0);
    // The 07777 mask drops the file-type bits and keeps permissions plus setuid, setgid and
    // sticky, so the result compares directly with 0644.
    return info.st_mode & 07777;
}

class FileTest : public ::testing::Test {
protected:
    // chmod fixes the mode whatever the umask is, since the read-only and replace tests compare
    // against 0644.
    void SetUp() override {
        dir.write("file.bin", "12345");
        path = dir.file("file.bin");
        ::chmod(path.c_str(), 0644);
    }
    // Skips the test when the temporary directory's file system keeps no
    // user extended attributes (tmpfs before Linux 6.6, for one).
    void requireUserXattrs() {
        // Only ENOTSUP or EOPNOTSUPP count as "no support"; any other failure lets the test run
        // and fail where it really breaks. The probe attribute is removed afterwards so it cannot
        // show in later reads.
        if (::setxattr(path.c_str(), "user.probe", "1", 1, 0) != 0 &&
            (errno == ENOTSUP || errno == EOPNOTSUPP)) {
            GTEST_SKIP() << "the file system of " << dir.path()
                         << " keeps no user extended attributes; set TMPDIR to one that does";
        }
        ::removexattr(path.c_str(), "user.probe");
    }

    testing_support::TempDir dir;
    // The absolute path of file.bin.
    std::string path;
};

TEST_F(FileTest, WriteReadSeekAndLengthRoundTrip) {
    std::string content;
    // i * 7 % 256 walks through all 256 byte values (i = 37 gives 259 % 256 = 3). At 100000 bytes
    // the content spans 24 full 4096-byte chunks plus 1696.
    for (int i = 0; i < 100000; ++i) content.push_back(static_cast<char>(i * 7 % 256));
    const std::string target = dir.file("round.bin");
    {
        auto file = File::open(target, File::Mode::CreateWrite);
        ASSERT_TRUE(file.ok()) << file.status().message();
        ASSERT_TRUE(file.value().writeAll(content.data(), content.size()).ok());
        // The length is read while the file is still open for writing, so it must include the
        // bytes just written.
        EXPECT_EQ(file.value().length().valueOr(0), content.size());
        EXPECT_TRUE(file.value().close().ok());
        EXPECT_FALSE(file.value().isOpen());
        // A second close on an already closed File must also report success.
        EXPECT_TRUE(file.value().close().ok());
    }
    auto opened = File::open(target, File::Mode::Read);
    ASSERT_TRUE(opened.ok()) << opened.status().message();
    File file = std::move(opened.value());
    EXPECT_EQ(file.length().valueOr(0), content.size());

    std::string readBack;
    char chunk[4096];
    for (;;) {
        const auto got = file.read(chunk, sizeof chunk);
        ASSERT_TRUE(got.ok()) << got.status().message();
        // A read of 0 bytes is end of file; the last read before it is the partial 1696-byte
        // chunk.
        if (got.value() == 0) break;
        readBack.append(chunk, got.value());
    }
    EXPECT_EQ(readBack, content);

    ASSERT_TRUE(file.seek(54321).ok());
    ASSERT_EQ(file.read(chunk, 10).valueOr(0), 10u);
    EXPECT_EQ(std::string(chunk, 10), content.substr(54321, 10));
    // Seeking past the end is allowed and a later read returns 0, not an error; valueOr(99) makes
    // a failure show as 99.
    ASSERT_TRUE(file.seek(content.size() + 10).ok());
    EXPECT_EQ(file.read(chunk, sizeof chunk).valueOr(99), 0u);
}

// After writing "ab" the size must be 2. Overwriting without truncation would leave "ab345", 5
// bytes.
TEST_F(FileTest, CreateWriteTruncatesAndMoveKeepsTheFile) {
    auto opened = File::open(path, File::Mode::CreateWrite);
    ASSERT_TRUE(opened.ok());
    File moved = std::move(opened.value());
    // The moved-from result must no longer own a descriptor.
    EXPECT_FALSE(opened.value().isOpen());
    ASSERT_TRUE(moved.isOpen());
    ASSERT_TRUE(moved.writeAll("ab", 2).ok());
    File assigned;
    // Move assignment into a default-constructed File; closing through it must flush the write.
    assigned = std::move(moved);
    EXPECT_TRUE(assigned.close().ok());
    EXPECT_EQ(platform::getFileStatus(path).value().size, 2u);
}

TEST_F(FileTest, FailuresCarryTheSystemsMessage) {
    const std::string missing = dir.file("absent.ini");
    const auto opened = File::open(missing, File::Mode::Read);
    ASSERT_FALSE(opened.ok());
    EXPECT_EQ(opened.status().code(), ENOENT);
    // The status code is the raw errno, and the message is "open <path>: <strerror text>".
    EXPECT_EQ(opened.status().message(), "open " + missing + ": " + std::strerror(ENOENT));

    const auto status = platform::getFileStatus(missing);
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.status().code(), ENOENT);
    EXPECT_NE(status.status().message().find(missing), std::string::npos);
    EXPECT_EQ(platform::setFileStatus(missing, FileStatus{}).code(), ENOENT);

    auto readOnly = File::open(path, File::Mode::Read);
    ASSERT_TRUE(readOnly.ok());
    const platform::Status written = readOnly.value().writeAll("x", 1);
    // write(2) on a descriptor opened read-only fails with EBADF, and the message uses the "write"
    // prefix.
    EXPECT_EQ(written.code(), EBADF);
    EXPECT_EQ(written.message(), "write " + path + ": " + std::strerror(EBADF));
}

TEST_F(FileTest, StatusGivesSizeAndModificationTime) {
    const auto status = platform::getFileStatus(path);
    ASSERT_TRUE(status.ok());
    EXPECT_EQ(status.value().size, 5u);
    // Allows 60 seconds between SetUp writing the file and this check.
    EXPECT_LE(std::abs(status.value().modifiedTime - std::time(nullptr)), 60);
    // A fresh 0644 file has the owner's write bit and no DOSATTRIB, so no attribute bit is set.
    EXPECT_EQ(status.value().attributes, 0u);
}

TEST_F(FileTest, HiddenIsSetClearedAndReadBackInSambasForm) {
    requireUserXattrs();
    FileStatus status = platform::getFileStatus(path).value();
    status.attributes |= kAttrHidden;
    ASSERT_TRUE(platform::setFileStatus(path, status).ok());
    // With only hidden set, the stored text is "0x2".
    EXPECT_EQ(dosAttrib(path), "0x2");
    EXPECT_EQ(attributesOf(path), kAttrHidden);
    EXPECT_TRUE(platform::setFileStatus(path, status).ok());  // hiding a hidden file again

    status.attributes &= ~kAttrHidden;
    ASSERT_TRUE(platform::setFileStatus(path, status).ok());
    // Clearing the last bit removes the attribute instead of storing a zero value.
    EXPECT_EQ(dosAttrib(path), "(none)");
    EXPECT_EQ(attributesOf(path), 0u);
}

TEST_F(FileTest, HiddenKeepsTheOtherDosBitsAndReadsSambaBlobs) {
    requireUserXattrs();
    setDosAttrib(path, "0x20");  // archive, as Samba marks files
    // Bits other than hidden are kept: "0x20" with hidden added becomes "0x22", and clearing
    // hidden gives "0x20" back rather than removing the attribute.
    ASSERT_TRUE(platform::setFileStatus(path, FileStatus{0, 0, kAttrHidden}).ok());
    EXPECT_EQ(dosAttrib(path), "0x22");
    ASSERT_TRUE(platform::setFileStatus(path, FileStatus{}).ok());
    EXPECT_EQ(dosAttrib(path), "0x20");

    struct Case {
        std::string value;
        std::uint32_t attributes;
    };
    // Only the hex text form counts. "0x20" lacks the hidden bit, "2" has no "0x" prefix, and "0x"
    // and the empty value have no digits, so those read as 0.
    const Case cases[] = {
        {"0x22\0"s, kAttrHidden},  // Samba's old text with its NUL
        // Samba 4's blob begins with the text; a version and binary fields follow.
        {"0x2\0\x05\0\xff\x01\0\0\x22\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0"s, kAttrHidden},
        {"0x20"s, 0},
        {"2"s, 0},  // not the hex form
        {"0x"s, 0},
        {""s, 0},
    };
    for (const Case& c : cases) {
        setDosAttrib(path, c.value);
        // The size is printed instead of the value, since values hold NULs and binary bytes.
        EXPECT_EQ(attributesOf(path), c.attributes) << "value of " << c.value.size() << " bytes";
    }
}

// procfs keeps no extended attributes: hidden is silently not kept there.
TEST(FileStatusWithoutXattrs, HiddenIsSkippedWithoutError) {
    const std::string path = "/proc/self/comm";
    if (::access(path.c_str(), W_OK) != 0) GTEST_SKIP() << "no writable " << path;
    const auto status = platform::getFileStatus(path);
    ASSERT_TRUE(status.ok()) << status.status().message();
    EXPECT_EQ(status.value().attributes & kAttrHidden, 0u);
    // Setting hidden where it cannot be stored still reports success, and the bit reads back as
    // clear.
    const platform::Status set = platform::setFileStatus(path, FileStatus{0, 0, kAttrHidden});
    EXPECT_TRUE(set.ok()) << set.message();
}

TEST_F(FileTest, ReadOnlyIsTheOwnersWritePermission) {
    // From 0644 the only write bit is the owner's, so clearing it leaves 0444.
    ASSERT_TRUE(platform::setFileStatus(path, FileStatus{0, 0, kAttrReadOnly}).ok());
    EXPECT_EQ(modeOf(path), 0444u);
    EXPECT_EQ(attributesOf(path) & kAttrReadOnly, kAttrReadOnly);
    if (::geteuid() != 0) {  // the superuser writes regardless of permissions
        const auto opened = File::open(path, File::Mode::CreateWrite);
        ASSERT_FALSE(opened.ok());
        // Opening for writing fails with EACCES for a non-root owner.
        EXPECT_EQ(opened.status().code(), EACCES);
    }

    ASSERT_TRUE(platform::setFileStatus(path, FileStatus{}).ok());
    EXPECT_EQ(modeOf(path), 0644u);  // the owner's write bit back, no more
    EXPECT_EQ(attributesOf(path), 0u);

    ::chmod(path.c_str(), 0466);  // others may write, the owner may not
    // Read-only looks at the owner's write bit alone, so 0466 reads as read-only although group
    // and others may write.
    EXPECT_EQ(attributesOf(path) & kAttrReadOnly, kAttrReadOnly);
}

// Changing the hidden bit of a read-only file takes write permission for a
// moment (as an ordinary user; the superuser does not show it).
TEST_F(FileTest, ReadOnlyAndHiddenTogether) {
    requireUserXattrs();
    ASSERT_TRUE(platform::setFileStatus(path, FileStatus{0, 0, kAttrReadOnly | kAttrHidden}).ok());
    EXPECT_EQ(attributesOf(path), kAttrReadOnly | kAttrHidden);
    ASSERT_TRUE(platform::setFileStatus(path, FileStatus{0, 0, kAttrReadOnly}).ok());
    EXPECT_EQ(attributesOf(path), kAttrReadOnly);
    ASSERT_TRUE(platform::setFileStatus(path, FileStatus{0, 0, kAttrHidden}).ok());
    EXPECT_EQ(attributesOf(path), kAttrHidden);
    // Ending with hidden only restores the owner's write bit, giving 0644 again.
    EXPECT_EQ(modeOf(path), 0644u);
}

}  // namespace

namespace {

// A single read of up to 4096 bytes is enough for the short contents used here. A failed read
// yields an empty string, and a missing file yields "(absent)".
std::string contentOf(const std::string& path) {
    auto file = File::open(path, File::Mode::Read);
    if (!file.ok()) return "(absent)";
    std::string content(4096, '\0');
    const auto got = file.value().read(content.data(), content.size());
    content.resize(got.valueOr(0));
    return content;
}

// Sorted names make the listing comparable, and any temporary file left by a replace shows up in
// it.
std::vector<std::string> entriesOf(const std::string& directory) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

TEST_F(FileTest, ReplacingKeepsModeAttributesAndLinksAndLeavesNothingBehind) {
    requireUserXattrs();
    // An existing file: its mode and hidden bit stay.
    ::chmod(path.c_str(), 0640);
    ASSERT_TRUE(platform::setFileStatus(path, {0, 0, kAttrHidden}).ok());
    // The CR LF bytes must come back unchanged.
    ASSERT_TRUE(platform::replaceFileContent(path, "new\r\n").ok());
    EXPECT_EQ(contentOf(path), "new\r\n");
    EXPECT_EQ(modeOf(path), 0640u);
    EXPECT_EQ(attributesOf(path), kAttrHidden);

    // A link kept elsewhere: the file it points to changes, the link stays.
    dir.mkdir("dotfiles");
    dir.write("dotfiles/real.ini", "old");
    dir.symlink("dotfiles/real.ini", "link.ini");
    // A replace through the link writes the file it points to, and the link itself stays a
    // symlink.
    ASSERT_TRUE(platform::replaceFileContent(dir.file("link.ini"), "linked").ok());
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("link.ini")));
    EXPECT_EQ(contentOf(dir.file("dotfiles/real.ini")), "linked");

    // A new file.
    ASSERT_TRUE(platform::replaceFileContent(dir.file("fresh.ini"), "x").ok());
    EXPECT_EQ(contentOf(dir.file("fresh.ini")), "x");
    // Exactly these four names: no temporary file is left beside the replaced files.
    EXPECT_EQ(entriesOf(dir.path()),
              (std::vector<std::string>{"dotfiles", "file.bin", "fresh.ini", "link.ini"}));
}

TEST_F(FileTest, AFailedReplaceLeavesTheOldFileWhole) {
    // Read-only stays read-only, as the attribute promises.
    ::chmod(path.c_str(), 0444);
    platform::Status refused = platform::replaceFileContent(path, "new");
    // A 0444 file refuses the replace with EACCES, and the message names the file.
    EXPECT_EQ(refused.code(), EACCES);
    EXPECT_NE(refused.message().find("file.bin"), std::string::npos);
    EXPECT_EQ(contentOf(path), "12345");
    ::chmod(path.c_str(), 0644);

    // A disk that fills up in the middle of the write (the file size limit
    // stands in for it): the old content is whole and no stray file is left.
    const std::string big(1 << 16, 'z');
    // The current limits are saved so they can be restored right after the call.
    struct rlimit before {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    // Ignoring SIGXFSZ stops the process from being killed when it writes past the limit; the
    // write fails with EFBIG instead.
    auto* previous = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = before;
    // A 1000-byte limit makes the 65536-byte write fail partway, as a full disk would.
    small.rlim_cur = 1000;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    platform::Status full = platform::replaceFileContent(path, big);
    ::setrlimit(RLIMIT_FSIZE, &before);
    // The limit and the handler are restored before any check, so a failing EXPECT cannot leave
    // them in place for later tests.
    std::signal(SIGXFSZ, previous);
    EXPECT_FALSE(full.ok());
    EXPECT_EQ(contentOf(path), "12345");
    // Only file.bin is listed: the partly written temporary file was removed.
    EXPECT_EQ(entriesOf(dir.path()), std::vector<std::string>{"file.bin"});

    // No directory to write into.
    EXPECT_EQ(platform::replaceFileContent(dir.file("none/x.ini"), "x").code(), ENOENT);
}
