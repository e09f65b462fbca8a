// A settings file in a temporary folder of its own, for the settings tests.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "tests/support/temp_dir.h"

class SettingsDirTest : public ::testing::Test {
protected:
    // Writes content as the folder's settings file; gives its path.
    std::string write(const std::string& content) {
        dir.write("Telvarindo.ini", content);
        return dir.file("Telvarindo.ini");
    }
    testing_support::TempDir dir;
};
