#include "platform/profile/profile.h"

#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <string>

#include "tests/support/temp_dir.h"

namespace {

using platform::readProfileInt;
using platform::readProfileString;
using namespace std::string_literals;

// "打开串口" and two characters whose second byte is ']' and '\' in code page 936.
const std::string kGbkText = "\xB4\xF2\xBF\xAA\xB4\xAE\xBF\xDA\x81\x5D\x95\x5C";

std::string sampleIni() {
    return ";comment lines stand before the first section\r\n"
           "Orphan=1\r\n"
           "[Settings]\r\n"
           "ComNameCur=7\r\n"
           "  BaudRateCur = 12abc  \r\n"
           "Neg=-5\r\n"
           "Word=abc\r\n"
           "Plus= +7\r\n"
           "Empty=\r\n"
           "Wraps=4294967297\r\n"
           "Lowest=-2147483648\r\n"
           "Quoted=\"42\"\r\n"
           "SignOnly=-\r\n"
           "SpaceAfterSign=- 5\r\n"
           "Hex=0x10\r\n"
           "NoEquals\r\n"
           "[broken\r\n"
           "AfterBroken=3\r\n"
           "Spaced=  hello world  \r\n"
           "QuotedBlanks=\"  padded  \"\r\n"
           "Single='x'\r\n"
           "LoneQuote=\"\r\n"
           "Mismatched=\"ab'\r\n"
           "Long=0123456789\r\n"
           "=no name\r\n"
           ";Commented=5\r\n"
           "[ options ] trailing words\r\n"
           "HexShow=2\r\n"
           "[settings]\r\n"
           "ComNameCur=99\r\n"
           "OnlyInSecond=1\r\n"
           "[Strings]\r\n"
           "ASC=" +
           kGbkText + "\r\n";
}

class ProfileTest : public ::testing::Test {
protected:
    void SetUp() override { dir.write("Telvarindo.ini", sampleIni()); }
    std::string path() const { return dir.file("Telvarindo.ini"); }

    testing_support::TempDir dir;
};

TEST_F(ProfileTest, IntegersByTheLeadingNumberRule) {
    struct Case {
        const char* section;
        const char* key;
        int expected;  // the default passed is always 99
    };
    const Case cases[] = {
        {"Settings", "ComNameCur", 7},
        {"SETTINGS", "comnamecur", 7},    // names regardless of case
        {"Settings", "BaudRateCur", 12},  // "12abc", blanks around key and value
        {"Settings", "Neg", -5},
        {"Settings", "Word", 0},  // present without a number: 0, not the default
        {"Settings", "Plus", 7},  // " +7"
        {"Settings", "Empty", 0},
        {"Settings", "Wraps", 1},  // 2^32 + 1 wraps as a 32-bit integer
        {"Settings", "Lowest", INT_MIN},
        {"Settings", "Quoted", 42},
        {"Settings", "SignOnly", 0},
        {"Settings", "SpaceAfterSign", 0},
        {"Settings", "Hex", 0},  // decimal only: the number is the "0"
        {"Settings", "Missing", 99},
        {"Nowhere", "ComNameCur", 99},
        {"Settings", "Orphan", 99},        // lines before the first section are never read
        {"Settings", "NoEquals", 99},      // malformed line
        {"Settings", "AfterBroken", 3},    // an unterminated '[' is no section change
        {"Settings", "Commented", 99},     // ';' comment
        {"Settings", "OnlyInSecond", 99},  // the first [Settings] is the one read
        {"Options", "HexShow", 2},         // "[ options ]": blanks inside the brackets
    };
    for (const Case& c : cases) {
        EXPECT_EQ(readProfileInt(c.section, c.key, 99, path()), c.expected)
            << "[" << c.section << "] " << c.key;
    }
}

TEST_F(ProfileTest, StringsTrimmedUnquotedAndCutToTheBuffer) {
    struct Case {
        const char* key;
        const char* defaultValue;
        std::size_t bufferSize;
        std::string expected;
    };
    const Case cases[] = {
        {"Spaced", "", 100, "hello world"},  // trimmed, CR LF gone
        {"QuotedBlanks", "", 100, "  padded  "},
        {"Single", "", 100, "x"},
        {"LoneQuote", "", 100, "\""},  // one quote is no pair
        {"Mismatched", "", 100, "\"ab'"},
        {"Long", "", 11, "0123456789"},
        {"Long", "", 5, "0123"},  // at most bufferSize - 1 bytes
        {"Long", "", 1, ""},
        {"Long", "", 0, ""},
        {"Empty", "dflt", 100, ""},  // present and empty: not the default
        {"Missing", "default", 100, "default"},
        {"Missing", "default", 4, "def"},  // the default is cut alike
        {"Missing", "default", 0, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(readProfileString("Settings", c.key, c.defaultValue, c.bufferSize, path()),
                  c.expected)
            << c.key << " size " << c.bufferSize;
    }
}

TEST_F(ProfileTest, CodePage936ValuePassesUnchanged) {
    EXPECT_EQ(readProfileString("Strings", "ASC", "", 1000, path()), kGbkText);
}

TEST_F(ProfileTest, MissingFileGivesTheDefaults) {
    const std::string missing = dir.file("absent.ini");
    EXPECT_EQ(readProfileInt("Settings", "ComNameCur", 3, missing), 3);
    EXPECT_EQ(readProfileString("Strings", "ASC", "none", 1000, missing), "none");
}

TEST_F(ProfileTest, LineFeedOnlyFileReadsAlike) {
    dir.write("lf.ini", "[Time]\nAuto=250\nFrame= 30 \n[Strings]\nHEX=01 02\n");
    const std::string lf = dir.file("lf.ini");
    EXPECT_EQ(readProfileInt("Time", "Auto", 1000, lf), 250);
    EXPECT_EQ(readProfileInt("Time", "Frame", 500, lf), 30);
    EXPECT_EQ(readProfileString("Strings", "HEX", "", 1000, lf), "01 02");
}

TEST_F(ProfileTest, FileOfBinaryGarbageReadsWhatItHolds) {
    std::mt19937 random(936);
    std::string garbage(64 * 1024, '\0');
    for (char& byte : garbage) byte = static_cast<char>(random() & 0xFF);
    // Lines that happen to be well-formed still read; a NUL ends a value.
    garbage += "\n[Time]\nAuto=123\nRepeat=7\0008\n"s;  // \000 is the NUL
    garbage += std::string(1000, '\0');
    dir.write("garbage.ini", garbage);
    const std::string path = dir.file("garbage.ini");

    EXPECT_EQ(readProfileInt("Time", "Auto", 1000, path), 123);
    EXPECT_EQ(readProfileInt("Time", "Repeat", 1000, path), 7);
    EXPECT_EQ(readProfileString("Time", "Repeat", "", 100, path), "7");
    EXPECT_EQ(readProfileInt("Settings", "ComNameCur", 5, path), 5);
    for (const char* key : {"A", "B", "Key", ""}) {  // must not crash, whatever it yields
        readProfileString("", key, "", 1000, path);
        readProfileInt("\xFF", key, 0, path);
    }
}

}  // namespace
