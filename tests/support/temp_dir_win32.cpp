// TempDir on Windows: a new directory under the system's temporary folder.
// Paths use '/' as the Linux tests do; Windows takes either separator.
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>

#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace testing_support {

TempDir::TempDir() {
    std::random_device seed;
    std::mt19937 random(seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path candidate =
            fs::temp_directory_path() / ("telvarindo-test-" + std::to_string(random()));
        std::error_code error;
        if (fs::create_directory(candidate, error)) {
            path_ = candidate.generic_string();
            return;
        }
    }
    throw std::runtime_error("no temporary directory could be made");
}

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
