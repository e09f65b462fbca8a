// TempDir's parts that are the same on every system; the constructor, which
// makes the directory, is in temp_dir_linux.cpp and temp_dir_win32.cpp.
#include "tests/support/temp_dir.h"

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace testing_support {

TempDir::~TempDir() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

std::string TempDir::file(const std::string& relative) const { return path_ + "/" + relative; }

void TempDir::write(const std::string& relative, const std::string& content) const {
    fs::path target = file(relative);
    fs::create_directories(target.parent_path());
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

void TempDir::mkdir(const std::string& relative) const { fs::create_directories(file(relative)); }

void TempDir::symlink(const std::string& target, const std::string& relative) const {
    fs::path link = file(relative);
    fs::create_directories(link.parent_path());
    fs::create_symlink(target, link);
}

}  // namespace testing_support
