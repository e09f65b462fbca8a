// The settings file: its bytes as stored, the reading rules of every key,
// texts that come back as they went, and the extras file beside it.
#include "settings/extras_file.h"
#include "settings/settings_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>

#include "tests/settings/settings_dir_test.h"

namespace {

class SettingsFileTest : public SettingsDirTest {};

// The extras values of the suffix, the stamps and the log; the rest default.
ExtrasValues Extras(int lineEnding, int checksum, int stamps = 0, int logText = 0,
                    std::string logFolder = {}) {
    // Starts from a default ExtrasValues, so each field not passed keeps its default when whole
    // structs are compared.
    ExtrasValues v;
    v.lineEnding = lineEnding;
    v.checksum = checksum;
    v.stamps = stamps;
    v.logText = logText;
    v.logFolder = std::move(logFolder);
    return v;
}

// Slots 0 and 24 fill More1 and More25, the first and last slot keys, so the byte test sees both
// ends with the 23 empty keys between.
SettingsValues Sample() {
    SettingsValues v;
    v.portSel = 2;
    v.baudSel = 17;
    v.dataBitsSel = 0;
    v.stopBitsSel = 1;
    v.paritySel = 4;
    v.hexShow = 0;
    v.hexSend = 1;
    v.newline = 1;
    v.hexMore = 5;
    v.autoInterval = 250;
    v.frameGap = 3;  // below the panel's floor: stored as the edit showed it
    v.loopInterval = 7;
    v.txText = "ab\r\ncd";
    v.txHex = "01 02\r\n03";
    v.slots[0] = "打开串口";
    v.slots[24] = "AT";
    return v;
}

TEST_F(SettingsFileTest, TheFileIsWrittenByteForByte) {
    const std::string text = SettingsFileText(Sample());
    // A line break inside a text is stored as the byte 0x08, so ab CR LF cd is written as ab,
    // 0x08, cd on one line. The literal is split after each \x08 because a hex escape would also
    // take the c, d or 0 that follows.
    std::string expected =
        ";此文件为Telvarindo配置文件，请勿随意修改。\r\n"
        ";有问题或建议,请联系：telvarindo@example.org，https://telvarindo.example.org\r\n"
        "[Settings]\r\nComNameCur=2\r\nBaudRateCur=17\r\nByteSizeCur=0\r\nStopBitsCur=1\r\n"
        "ParityCur=4\r\n"
        "[Options]\r\nHexShow=0\r\nHexSend=1\r\nNewline=1\r\nHexMore=5\r\n"
        "[Time]\r\nAuto=250\r\nFrame=3\r\nRepeat=7\r\n"
        "[Strings]\r\nASC=ab\x08"
        "cd\r\nHEX=01 02\x08"
        "03\r\n"
        "More1=打开串口\r\n";
    // The empty slots are still written, each as its key with nothing after the equals sign.
    for (int n = 2; n <= 24; ++n) expected += "More" + std::to_string(n) + "=\r\n";
    expected += "More25=AT\r\n";
    EXPECT_EQ(text, expected);
    // 2 comment lines, then 6, 5 and 4 for Settings, Options and Time, then 28 for Strings
    // (header, ASC, HEX, 25 slots), give 45; the 0x08 marks add none.
    int lines = 0;
    for (std::size_t i = 0; i + 1 < text.size(); ++i)
        lines += text[i] == '\r' && text[i + 1] == '\n';
    EXPECT_EQ(lines, 45);
    EXPECT_EQ(text.find('\n'), text.find("\r\n") + 1);  // no bare line feed anywhere
}

TEST_F(SettingsFileTest, WhatIsSavedComesBack) {
    const SettingsValues saved = Sample();
    // The second argument is the number of listed ports that the stored port choice is checked
    // against.
    const SettingsValues read = ReadSettingsFile(write(SettingsFileText(saved)), 3);
    EXPECT_EQ(read.portSel, 2);
    EXPECT_EQ(read.baudSel, 17);
    EXPECT_EQ(read.dataBitsSel, 0);
    EXPECT_EQ(read.stopBitsSel, 1);
    EXPECT_EQ(read.paritySel, 4);
    EXPECT_EQ(read.hexShow, 0);
    EXPECT_EQ(read.newline, 1);
    EXPECT_EQ(read.hexMore, 5u);
    EXPECT_EQ(read.autoInterval, 250);
    EXPECT_EQ(read.frameGap, 10);  // reading applies the floor
    EXPECT_EQ(read.loopInterval, 7);
    EXPECT_EQ(read.txText, "ab\r\ncd");
    EXPECT_EQ(read.txHex, "01 02\r\n03");
    EXPECT_EQ(read.slots, saved.slots);
}

TEST_F(SettingsFileTest, AMissingFileGivesTheFirstRun) {
    // A file that does not exist reads as a default SettingsValues; its baudSel 3 is also what
    // out-of-range baud values fall back to.
    const SettingsValues v = ReadSettingsFile(dir.file("none.ini"), 3);
    const SettingsValues first;
    EXPECT_EQ(SettingsFileText(v), SettingsFileText(first));
    EXPECT_EQ(v.baudSel, 3);
    EXPECT_EQ(v.hexShow, 1);
    EXPECT_EQ(v.hexSend, 1);
    EXPECT_EQ(v.autoInterval, 1000);
    EXPECT_EQ(v.frameGap, 500);
    EXPECT_EQ(v.loopInterval, 1000);
}

TEST_F(SettingsFileTest, EachKeyHasItsReadingRule) {
    struct Case {
        const char* line;  // in its section
        const char* section;
        // Each case sets exactly one of the two member pointers, and the loop reads through
        // whichever is non-null.
        int SettingsValues::*intField;
        std::uint8_t SettingsValues::*byteField;
        int expected;
    } cases[] = {
        {"ComNameCur=7", "Settings", nullptr, &SettingsValues::portSel, 0},  // 3 ports listed
        {"ComNameCur=257", "Settings", nullptr, &SettingsValues::portSel, 1},
        {"comnamecur=2", "SETTINGS", nullptr, &SettingsValues::portSel, 2},
        {"BaudRateCur=17", "Settings", nullptr, &SettingsValues::baudSel, 17},
        {"BaudRateCur=18", "Settings", nullptr, &SettingsValues::baudSel, 3},
        {"BaudRateCur=262", "Settings", nullptr, &SettingsValues::baudSel, 6},
        {"ByteSizeCur=4", "Settings", nullptr, &SettingsValues::dataBitsSel, 3},
        {"StopBitsCur=3", "Settings", nullptr, &SettingsValues::stopBitsSel, 0},
        {"ParityCur=5", "Settings", nullptr, &SettingsValues::paritySel, 0},
        {"ParityCur=4x", "Settings", nullptr, &SettingsValues::paritySel, 4},
        {"HexShow=2", "Options", &SettingsValues::hexShow, nullptr, 1},
        {"HexShow=-1", "Options", &SettingsValues::hexShow, nullptr, 0},
        {"HexSend=0", "Options", &SettingsValues::hexSend, nullptr, 0},
        {"Newline=5", "Options", &SettingsValues::newline, nullptr, 1},
        {"Auto=0", "Time", &SettingsValues::autoInterval, nullptr, 1},
        {"Auto=abc", "Time", &SettingsValues::autoInterval, nullptr, 1},
        {"Frame=0", "Time", &SettingsValues::frameGap, nullptr, 10},
        {"Frame=10", "Time", &SettingsValues::frameGap, nullptr, 10},
        {"Frame=11", "Time", &SettingsValues::frameGap, nullptr, 11},
        {"Frame=-5", "Time", &SettingsValues::frameGap, nullptr, -5},
        {"Repeat=0", "Time", &SettingsValues::loopInterval, nullptr, 1},
        {"Repeat=3000000000", "Time", &SettingsValues::loopInterval, nullptr, -1294967296},
    };
    // The byte cases expect a number to be cut to 8 bits before its range check: with 3 ports
    // ComNameCur=257 reads as 1, and BaudRateCur=262 reads as 6, while 18, one past the kept 17,
    // gives 3. Repeat=3000000000 reads as 3000000000 − 4294967296 = −1294967296, and the 4x in
    // ParityCur is read as 4.
    for (const Case& c : cases) {
        // Two comment lines come before the section, as in a written file. Section and key names
        // match without case.
        const std::string path =
            write(";comment\r\n;x\r\n[" + std::string(c.section) + "]\r\n" + c.line + "\r\n");
        const SettingsValues v = ReadSettingsFile(path, 3);
        const int got = c.intField ? v.*c.intField : v.*c.byteField;
        EXPECT_EQ(got, c.expected) << c.line;
    }
}

TEST_F(SettingsFileTest, TextsAreCutAndLineBreaksCannotMakeKeys) {
    // Read back, slot texts stop at 199 characters and the send text at 999. CR and LF in a slot
    // each become a space, so the second slot stays one value and More3 keeps its own.
    SettingsValues v;
    v.slots[0] = std::string(250, 's');
    v.slots[1] = "a\r\nMore3=injected";
    v.slots[2] = "kept";
    v.txText = std::string(1200, 't');
    v.txHex = "41\n42\r43";  // lone line breaks too
    const std::string text = SettingsFileText(v);
    const SettingsValues read = ReadSettingsFile(write(text), 1);
    EXPECT_EQ(read.slots[0], std::string(199, 's'));
    EXPECT_EQ(read.slots[1], "a  More3=injected");
    EXPECT_EQ(read.slots[2], "kept");
    EXPECT_EQ(read.txText, std::string(999, 't'));
    // A lone LF or a lone CR in the hex text comes back as CR LF, the same as a full pair.
    EXPECT_EQ(read.txHex, "41\r\n42\r\n43");
    EXPECT_EQ(read.hexMore, 0u);

    // A file of an older writer: its ASC marks become line breaks, a comment
    // key before the first section is never read.
    const SettingsValues old = ReadSettingsFile(
        write("HexShow=0\r\n[Strings]\r\nASC=l1\x08l2\x08\r\n[Options]\r\nHexMore=33554431\r\n"), 1);
    // Every 0x08 becomes CR LF, the trailing one too. The HexShow before any section is skipped,
    // so the first-run 1 stays, and a HexMore far above 255 is kept whole.
    EXPECT_EQ(old.txText, "l1\r\nl2\r\n");
    EXPECT_EQ(old.hexShow, 1);
    EXPECT_EQ(old.hexMore, 33554431u);
}

TEST_F(SettingsFileTest, ExtrasFileKeepsTheRemotePortsInASectionOfTheirOwn) {
    const std::string path = dir.file(kExtrasFileName);
    ExtrasValues v;
    v.remotePorts = {{3, "tcp://10.0.0.9:23"}, {20, "rfc2217://rack7:2001"},
                     {128, "rfc2217://[fe80::1%eth0]:4000"}};
    ASSERT_TRUE(SaveExtrasFile(path, v).ok());
    EXPECT_EQ(ReadExtrasFile(path), v);
    // Only what a line can hold, and numbers the port list has, are kept.
    ExtrasValues odd;
    // 0 and 129 are dropped, though 128 is kept above. The address holding CR LF is dropped whole
    // rather than turned into a second COM key.
    odd.remotePorts = {{0, "tcp://a:1"}, {129, "tcp://a:1"}, {5, "tcp://a:1\r\nCOM6=tcp://b:2"}};
    ASSERT_TRUE(SaveExtrasFile(path, odd).ok());
    EXPECT_EQ(ReadExtrasFile(path), ExtrasValues{});
    // Without entries there is no section: the file is as it always was.
    EXPECT_EQ(ExtrasFileText(ExtrasValues{}).find("RemotePorts"), std::string::npos);
    // Names match without case, and COM200 is dropped as past 128.
    dir.write(kExtrasFileName, "[remoteports]\r\ncom7=rfc2217://a:1\r\nCOM200=tcp://b:2\r\n");
    EXPECT_EQ(ReadExtrasFile(path).remotePorts,
              (std::vector<RemotePortSetting>{{7, "rfc2217://a:1"}}));
}

TEST_F(SettingsFileTest, ExtrasFileKeepsItsValuesAndRefusesValuesOutOfRange) {
    const std::string path = dir.file(kExtrasFileName);
    // A missing extras file reads as the defaults, and saving nothing but defaults makes no file.
    EXPECT_EQ(ReadExtrasFile(path), ExtrasValues{});
    // The defaults and no file: nothing is written.
    ASSERT_TRUE(SaveExtrasFile(path, ExtrasValues{}).ok());
    EXPECT_FALSE(std::filesystem::exists(path));
    const ExtrasValues all = Extras(3, 4, 2, 1, "/home/用户/logs/");
    ASSERT_TRUE(SaveExtrasFile(path, all).ok());
    EXPECT_EQ(ReadExtrasFile(path), all);
    // A folder name with a line break would add keys of its own: not kept.
    ASSERT_TRUE(SaveExtrasFile(path, Extras(0, 0, 0, 0, "/x\r\n[Send]\r\nChecksum=2\r\n")).ok());
    EXPECT_EQ(ReadExtrasFile(path), ExtrasValues{});
    struct Case {
        const char* text;
        ExtrasValues expected;
    } cases[] = {
        {"[Send]\r\nLineEnding=4\r\nChecksum=-1\r\n", {}},
        {"[send]\r\nchecksum=2\r\n", Extras(0, 2)},
        {"LineEnding=1\r\n[Send]\r\n", {}},  // before any section: not read
        {"[Receive]\r\nStamps=1\r\n", Extras(0, 0, 1)},
        {"[Receive]\r\nStamps=3\r\n", {}},
        {"[Log]\r\nText=2\r\nFolder=D:\\logs\\\r\n", Extras(0, 0, 0, 0, "D:\\logs\\")},
    };
    // LineEnding 4, Checksum -1, Stamps 3 and Log Text 2 are refused and read as defaults.
    // Checksum 2 and Stamps 1 are kept, and the folder keeps its backslashes.
    for (const Case& c : cases) {
        dir.write(kExtrasFileName, c.text);
        EXPECT_EQ(ReadExtrasFile(path), c.expected) << c.text;
    }
}

TEST_F(SettingsFileTest, ExtrasFileKeepsTheLineControlInItsOwnSectionAndBoundsIt) {
    const std::string path = dir.file(kExtrasFileName);
    ExtrasValues chosen;
    chosen.dtrAtOpen = 0;
    chosen.flowControl = 2;
    chosen.pulseLines = 3;
    chosen.pulseMs = 500;
    chosen.breakMs = 1000;
    chosen.showLines = 1;
    ASSERT_TRUE(SaveExtrasFile(path, chosen).ok());
    EXPECT_EQ(ReadExtrasFile(path), chosen);
    EXPECT_NE(ExtrasFileText(chosen).find("\r\n[Line]\r\nDtrAtOpen=0\r\n"), std::string::npos);
    // Lengths of 0 or a minute and choices that do not exist give the defaults.
    dir.write(kExtrasFileName,
              "[Line]\r\nPulseMs=0\r\nBreakMs=60000\r\nFlowControl=3\r\nPulseLines=0\r\n"
              "DtrAtOpen=2\r\nShowLines=1\r\n");
    // Every refused value falls back, so only ShowLines differs from the defaults. PulseMs 10000
    // and BreakMs 1 are kept, where PulseMs 0 and BreakMs 60000 were refused.
    ExtrasValues expected;
    expected.showLines = 1;
    EXPECT_EQ(ReadExtrasFile(path), expected);
    dir.write(kExtrasFileName, "[Line]\r\nPulseMs=10000\r\nBreakMs=1\r\n");
    EXPECT_EQ(ReadExtrasFile(path).pulseMs, 10000);
    EXPECT_EQ(ReadExtrasFile(path).breakMs, 1);
}

}  // namespace
