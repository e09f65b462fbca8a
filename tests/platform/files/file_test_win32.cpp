// Files on Windows: wide names, the file's own hidden and read-only
// attributes, and the settings file's one-step replace, checked against
// what the system itself reports (GetFileAttributesW, file ids, listings).
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/files/file.h"
#include "tests/support/temp_dir.h"

namespace {

using platform::File;
using platform::kAttrHidden;
using platform::kAttrReadOnly;

std::wstring wide(const std::string& utf8) { return std::filesystem::u8path(utf8).wstring(); }

DWORD systemAttributes(const std::string& path) { return ::GetFileAttributesW(wide(path).c_str()); }

std::string contentOf(const std::string& path) {
    auto file = File::open(path, File::Mode::Read);
    if (!file) return "(cannot open: " + file.status().message() + ")";
    std::string content;
    char buffer[65536];
    for (;;) {
        auto got = file.value().read(buffer, sizeof buffer);
        if (!got || got.value() == 0) break;
        content.append(buffer, got.value());
    }
    return content;
}

// The names in a directory. Wine's ReplaceFileW, when it fails because the
// old file cannot be removed, leaves its own temporary "rfNNNN.tmp" behind
// (Windows leaves nothing); that name is not ours and is not listed. Ours
// are ".<name>.<pid>.<n>".
std::set<std::wstring> entriesOf(const std::string& directory) {
    std::set<std::wstring> names;
    for (const auto& entry : std::filesystem::directory_iterator(wide(directory))) {
        const std::wstring name = entry.path().filename().wstring();
        if (name.starts_with(L"rf") && name.ends_with(L".tmp")) continue;
        names.insert(name);
    }
    return names;
}

// The volume's id of the file: a new one after a replace, the same after a
// rewrite in place.
std::uint64_t fileId(const std::string& path) {
    HANDLE h = ::CreateFileW(wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, OPEN_EXISTING, 0, nullptr);
    BY_HANDLE_FILE_INFORMATION info{};
    const bool ok = h != INVALID_HANDLE_VALUE && ::GetFileInformationByHandle(h, &info);
    if (h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
    return ok ? std::uint64_t{info.nFileIndexHigh} << 32 | info.nFileIndexLow : 0;
}

class FileTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir.write("file.bin", "12345");
        path = dir.file("file.bin");
    }
    testing_support::TempDir dir;
    std::string path;
};

TEST_F(FileTest, WriteReadSeekAndLengthAlsoOnAHiddenFile) {
    ASSERT_TRUE(::SetFileAttributesW(wide(path).c_str(), FILE_ATTRIBUTE_HIDDEN));
    {
        // CREATE_ALWAYS would refuse a hidden file; it must truncate it.
        auto file = File::open(path, File::Mode::CreateWrite);
        ASSERT_TRUE(file.ok()) << file.status().message();
        ASSERT_TRUE(file.value().writeAll("abcdef", 6).ok());
        EXPECT_EQ(file.value().length().valueOr(0), 6u);
        ASSERT_TRUE(file.value().close().ok());
        EXPECT_TRUE(file.value().close().ok());  // closing twice is harmless
    }
    auto file = File::open(path, File::Mode::Read);
    ASSERT_TRUE(file.ok());
    ASSERT_TRUE(file.value().seek(4).ok());
    char buffer[8] = {};
    EXPECT_EQ(file.value().read(buffer, sizeof buffer).valueOr(99), 2u);
    EXPECT_EQ(std::string(buffer, 2), "ef");
    EXPECT_EQ(file.value().read(buffer, sizeof buffer).valueOr(99), 0u);
}

TEST_F(FileTest, HiddenAndReadOnlyAreTheFilesOwnAttributesAndOtherBitsStay) {
    ASSERT_TRUE(::SetFileAttributesW(wide(path).c_str(), FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_SYSTEM));
    struct Case {
        std::uint32_t wanted;
        DWORD system;
    };
    for (const Case c : {Case{kAttrHidden, FILE_ATTRIBUTE_HIDDEN},
                         Case{kAttrReadOnly | kAttrHidden, FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN},
                         Case{kAttrReadOnly, FILE_ATTRIBUTE_READONLY}, Case{0, 0}}) {
        ASSERT_TRUE(platform::setFileStatus(path, {0, 0, c.wanted}).ok()) << c.wanted;
        EXPECT_EQ(systemAttributes(path),
                  c.system | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_SYSTEM) << c.wanted;
        const auto status = platform::getFileStatus(path);
        ASSERT_TRUE(status.ok());
        EXPECT_EQ(status.value().attributes, c.wanted);
        EXPECT_EQ(status.value().size, 5u);
    }
    // Nothing left: FILE_ATTRIBUTE_NORMAL, the one value that says so (the
    // system may add the archive bit to it; Wine does).
    ASSERT_TRUE(::SetFileAttributesW(wide(path).c_str(), FILE_ATTRIBUTE_HIDDEN));
    ASSERT_TRUE(platform::setFileStatus(path, {0, 0, 0}).ok());
    const DWORD left = systemAttributes(path);
    EXPECT_NE(left, INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(left & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN), 0u) << left;
    // A modification time near now (seconds since 1970).
    const auto status = platform::getFileStatus(path);
    EXPECT_NEAR(static_cast<double>(status.value().modifiedTime), static_cast<double>(std::time(nullptr)),
                120.0);
    EXPECT_EQ(platform::getFileStatus(dir.file("absent")).status().code(), ERROR_FILE_NOT_FOUND);
}

// The settings file's save: the content replaced in one step (a new file
// takes the old one's place), the hidden attribute kept, nothing left over.
TEST_F(FileTest, ReplacingPutsANewFileInPlaceAndKeepsItHidden) {
    ASSERT_TRUE(platform::setFileStatus(path, {0, 0, kAttrHidden}).ok());
    const std::uint64_t before = fileId(path);
    ASSERT_TRUE(platform::replaceFileContent(path, "new\r\n").ok());
    EXPECT_EQ(contentOf(path), "new\r\n");
    EXPECT_EQ(systemAttributes(path) & FILE_ATTRIBUTE_HIDDEN, static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN));
    EXPECT_NE(fileId(path), before) << "rewritten in place, not replaced";
    ASSERT_TRUE(platform::replaceFileContent(dir.file("fresh.ini"), "x").ok());
    EXPECT_EQ(contentOf(dir.file("fresh.ini")), "x");
    EXPECT_EQ(entriesOf(dir.path()), (std::set<std::wstring>{L"file.bin", L"fresh.ini"}));
}

// A reader that opens and reads the file over and over while it is being
// replaced sees the old content or the new one, never a mixture or a part.
TEST_F(FileTest, AReaderNeverSeesAHalfReplacedFile) {
    const std::string first(200000, 'a');
    const std::string second(70000, 'b');
    ASSERT_TRUE(platform::replaceFileContent(path, first).ok());
    std::atomic<bool> done{false};
    std::atomic<int> reads{0}, torn{0};
    std::thread reader([&] {
        while (!done) {
            const std::string seen = contentOf(path);
            if (seen.starts_with("(cannot open")) continue;  // between the two names
            if (seen != first && seen != second) ++torn;
            ++reads;
        }
    });
    for (int i = 0; i < 40; ++i) {
        const platform::Status saved = platform::replaceFileContent(path, i % 2 ? first : second);
        // A reader holding the file open may make a replace fail: the old
        // content then stays whole, which is checked below.
        (void)saved;
    }
    done = true;
    reader.join();
    EXPECT_GT(reads.load(), 0);
    EXPECT_EQ(torn.load(), 0);
    const std::string last = contentOf(path);
    EXPECT_TRUE(last == first || last == second);
    EXPECT_EQ(entriesOf(dir.path()), std::set<std::wstring>{L"file.bin"});
}

TEST_F(FileTest, AFailedReplaceLeavesTheOldFileWhole) {
    ASSERT_TRUE(platform::setFileStatus(path, {0, 0, kAttrReadOnly}).ok());
    const platform::Status refused = platform::replaceFileContent(path, "new");
    EXPECT_EQ(refused.code(), ERROR_ACCESS_DENIED);
    EXPECT_NE(refused.message().find("file.bin"), std::string::npos) << refused.message();
    EXPECT_EQ(contentOf(path), "12345");
    ASSERT_TRUE(platform::setFileStatus(path, {0, 0, 0}).ok());

    // Another program holds the file without letting it be deleted.
    HANDLE held = ::CreateFileW(wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(platform::replaceFileContent(path, "new").ok());
    ::CloseHandle(held);
    EXPECT_EQ(contentOf(path), "12345");
    EXPECT_EQ(entriesOf(dir.path()), std::set<std::wstring>{L"file.bin"});

    EXPECT_EQ(platform::replaceFileContent(dir.file("none/x.ini"), "x").code(), ERROR_PATH_NOT_FOUND);
    dir.mkdir("folder");
    EXPECT_FALSE(platform::replaceFileContent(dir.file("folder"), "x").ok());
}

// Names: code page 936 text becomes the right wide name; a name the user
// picked outside the code page (Hangul) works as a native path; bytes that
// are no code page 936 text are refused, not guessed at.
TEST_F(FileTest, NamesInAndOutsideTheCodePage) {
    const std::string chinese = "\xB4\xAE\xBF\xDA.ini";  // "串口.ini" in code page 936
    ASSERT_TRUE(platform::replaceFileContent(dir.path() + "/" + chinese, "cn").ok());
    EXPECT_TRUE(entriesOf(dir.path()).contains(L"\u4E32\u53E3.ini"));
    EXPECT_EQ(contentOf(dir.path() + "/" + chinese), "cn");

    const platform::NativePath korean{dir.path() + "/\xED\x95\x9C.txt"};  // U+D55C in UTF-8
    {
        auto file = File::open(korean, File::Mode::CreateWrite);
        ASSERT_TRUE(file.ok()) << file.status().message();
        ASSERT_TRUE(file.value().writeAll("kr", 2).ok());
    }
    EXPECT_TRUE(entriesOf(dir.path()).contains(L"\uD55C.txt"));
    EXPECT_TRUE(File::openRegular(korean).ok());

    for (const std::string bad : {"\x81", "\xFF.ini", "a\x81\x7F"}) {
        const std::string badPath = dir.path() + "/" + bad;
        EXPECT_EQ(platform::replaceFileContent(badPath, "x").code(), ERROR_NO_UNICODE_TRANSLATION);
        EXPECT_FALSE(File::open(badPath, File::Mode::CreateWrite).ok());
        EXPECT_FALSE(platform::getFileStatus(badPath).ok());
    }
    EXPECT_EQ(entriesOf(dir.path()).size(), 3u);
}

TEST_F(FileTest, OnlyRegularFilesOpenForSending) {
    EXPECT_TRUE(File::openRegular(path).ok());
    dir.mkdir("folder");
    EXPECT_FALSE(File::openRegular(dir.file("folder")).ok());
    EXPECT_FALSE(File::openRegular(std::string("NUL")).ok());  // a character device
    EXPECT_FALSE(File::openRegular(dir.file("absent")).ok());
}

TEST(AbsolutePath, IsMadeFromTheWorkingDirectory) {
    testing_support::TempDir dir;
    ASSERT_TRUE(::SetCurrentDirectoryW(wide(dir.path()).c_str()));
    const std::string full = platform::absolutePath("Telvarindo.ini");
    EXPECT_TRUE(full.ends_with("\\Telvarindo.ini")) << full;
    EXPECT_EQ(platform::getFileStatus(full).status().code(), ERROR_FILE_NOT_FOUND);
    ::SetCurrentDirectoryW(L"C:\\");
}

}  // namespace
