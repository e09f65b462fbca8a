// A temporary directory removed with its contents when the object goes.
#pragma once

#include <string>

namespace testing_support {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    // path() + "/" + relative
    std::string file(const std::string& relative) const;
    // Creates parent directories as needed and writes content.
    void write(const std::string& relative, const std::string& content) const;
    void mkdir(const std::string& relative) const;
    void symlink(const std::string& target, const std::string& relative) const;

private:
    std::string path_;
};

}  // namespace testing_support
