// The window's own list of ports on other machines: the form's checks by
// table, and the dialog from the port group's menu by keyboard and mouse,
// with the list kept in the extras file and followed by the port list.
#include <fstream>
#include <sstream>

#include "platform/devices/device_map.h"
#include "platform/toolkit/modal_seam.h"
#include "platform/toolkit/testing/test_driver.h"
#include "port/com_port.h"
#include "resources/resource.h"
#include "settings/extras_file.h"
#include "terminal/globals.h"
#include "terminal/remote_ports.h"
#include "tests/support/ser2net_server.h"
#include "tests/terminal/terminal_fixture.h"

namespace {

namespace tk = platform::toolkit;
using Entries = std::vector<std::string>;

TEST(RemotePortForm, NamesAPortOrSaysWhatIsWrong) {
    const std::vector<RemotePortSetting> others = {{20, "rfc2217://rack7:2001"}};
    struct Case {
        RemotePortForm form;
        std::string url;  // empty: refused
        std::string refusal;
    } cases[] = {
        {{"21", "rack7", "2002", 0}, "rfc2217://rack7:2002", ""},
        {{" 021 ", " rack7 ", "2002", 1}, "tcp://rack7:2002", ""},
        {{"128", "::1", "23", 0}, "rfc2217://[::1]:23", ""},
        {{"128", "[::1]", "23", 1}, "tcp://[::1]:23", ""},
        {{"", "rack7", "2001", 0}, "", "串口号应为 1~128!"},
        {{"0", "rack7", "2001", 0}, "", "串口号应为 1~128!"},
        {{"129", "rack7", "2001", 0}, "", "串口号应为 1~128!"},
        {{"2x", "rack7", "2001", 0}, "", "串口号应为 1~128!"},
        {{"20", "rack8", "2001", 0}, "", "远程串口中已有 COM20!"},
        {{"21", "  ", "2001", 0}, "", "请输入远程主机的名称或地址!"},
        {{"21", "rack7", "", 0}, "", "端口应为 1~65535!"},
        {{"21", "rack7", "0", 0}, "", "端口应为 1~65535!"},
        {{"21", "rack7", "65536", 0}, "", "端口应为 1~65535!"},
        {{"21", "rack 7", "2001", 0}, "", "主机名称或地址无效!"},
        {{"21", "rack7:80", "2001", 0}, "", "主机名称或地址无效!"},
        {{"21", "[rack7:80]", "2001", 0}, "", "主机名称或地址无效!"},
        {{"21", "fe80::1%eth0", "2001", 0}, "rfc2217://[fe80::1%eth0]:2001", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.form.number + " " + c.form.host + " " + c.form.port);
        const RemotePortChoice choice = CheckRemotePortForm(c.form, others);
        EXPECT_EQ(choice.refusal, c.refusal);
        EXPECT_EQ(choice.port.url, c.url);
        if (!c.url.empty()) {
            EXPECT_EQ(choice.port.number, std::stoi(c.form.number));
            // A listed port shows in the form it was made from.
            const RemotePortForm shown = FormOfRemotePort(choice.port);
            EXPECT_EQ(CheckRemotePortForm(shown, others).port, choice.port);
        }
    }
}

class RemoteListTest : public TerminalTest {
protected:
    void TearDown() override {
        TerminalTest::TearDown();
        platform::SetListedRemotePorts({});
    }
    // Right-clicks the port list and clicks the entry that starts with
    // `text`; the menu's entries as shown.
    std::vector<tk::testing::ShownMenuEntry> choose(const std::string& text) {
        std::vector<tk::testing::ShownMenuEntry> shown;
        tk::testing::WhenMenuShown([&] {
            shown = tk::testing::ShownMenuEntries();
            for (const auto& e : shown)
                if (e.text.rfind(text, 0) == 0) return tk::testing::ClickMenuEntry(e.text);
            tk::testing::PressKey(tk::VK_ESCAPE);
        });
        tk::testing::RightClick(*dlg_, IDC_PORT);
        return shown;
    }
    Entries entries() const {
        Entries list;
        for (int i = 0; i < dlg_->m_comboPort.GetCount(); ++i)
            list.push_back(dlg_->m_comboPort.GetLBText(i));
        return list;
    }
    static std::string extrasText() {
        std::ifstream in(kExtrasFileName, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static void clearField(int length) {
        tk::testing::PressKey(tk::VK_END);
        for (int i = 0; i < length; ++i) tk::testing::PressKey(tk::VK_BACK);
    }
};

TEST_F(RemoteListTest, AddedEditedAndRemovedFromThePortGroupsMenu) {
    ASSERT_TRUE(testing_support::ser2netInstalled()) << "scripts/setup-deps.sh installs ser2net";
    testing_support::Ser2netServer server;
    ASSERT_TRUE(server.started()) << server.error();
    const std::string port = std::to_string(server.port());
    bind(5);
    start();
    ASSERT_EQ(g_comPort.IsOpen(), 1);

    // Added by keyboard; the form is refused with a box until it names a
    // port, and the dialog stays meanwhile.
    std::string title, titleAfterRefusal;
    Entries labels;
    tk::testing::WhenModalShown([&] {
        title = tk::testing::ModalTitle();
        labels = tk::testing::ModalLabelTexts();
        clearField(4);  // the free number offered
        tk::testing::TypeText("20");
        tk::testing::PressKey(tk::VK_TAB);
        tk::testing::TypeText("127.0.0.1");
        tk::testing::PressKey(tk::VK_TAB);
        tk::testing::PressKey(tk::VK_RETURN);  // no port
        tk::testing::TypeText("99999");
        tk::testing::PressKey(tk::VK_RETURN);  // out of range
        titleAfterRefusal = tk::testing::ModalTitle();
        clearField(5);
        tk::testing::TypeText(port);
        tk::testing::PressKey(tk::VK_RETURN);
    });
    auto menu = choose("添加远程串口");
    ASSERT_GE(menu.size(), 3u);
    EXPECT_EQ(menu[menu.size() - 3].text, "添加远程串口...");
    EXPECT_FALSE(menu.back().enabled) << "COM5 is no remote port of the list";
    EXPECT_EQ(title, "添加远程串口");
    EXPECT_EQ(labels, (Entries{"串口号 COM:", "主机:", "端口:", "协议:"}));
    EXPECT_EQ(titleAfterRefusal, "添加远程串口");
    EXPECT_EQ(boxTexts(), (Entries{"端口应为 1~65535!", "端口应为 1~65535!"}));
    const std::string url = "rfc2217://127.0.0.1:" + port;
    EXPECT_EQ(dlg_->m_remotePorts, (std::vector<RemotePortSetting>{{20, url}}));
    EXPECT_NE(extrasText().find("[RemotePorts]\r\nCOM20=" + url + "\r\n"), std::string::npos)
        << extrasText();
    ASSERT_TRUE(tk::testing::ProcessEventsUntil([&] { return entries().size() == 2; }, 3000));
    EXPECT_EQ(entries(), (Entries{"COM5", "COM20"}));

    // Picked, it opens as any remote port does.
    tk::testing::ChooseComboItem(*dlg_, IDC_PORT, 1);
    ASSERT_TRUE(tk::testing::ProcessEventsUntil([] { return g_comPort.IsOpen() == 1; }, 5000))
        << (boxTexts().size() > 2 ? boxTexts().back() : "");
    EXPECT_EQ(g_comPort.m_strPortName, "COM20");

    // Esc leaves it as it was; then the protocol is changed by keyboard and
    // the dialog closed with the mouse.
    tk::testing::WhenModalShown([] { tk::testing::PressKey(tk::VK_ESCAPE); });
    choose("编辑远程串口");
    EXPECT_EQ(dlg_->m_remotePorts, (std::vector<RemotePortSetting>{{20, url}}));
    // So does Space on 取消, reached with Tab past the fields and 确定.
    tk::testing::WhenModalShown([] {
        for (int i = 0; i < 3; ++i) tk::testing::PressKey(tk::VK_TAB);
        tk::testing::PressKey(tk::VK_DOWN);  // TCP, had it been taken
        tk::testing::PressKey(tk::VK_TAB);
        tk::testing::PressKey(tk::VK_TAB);
        tk::testing::PressKey(tk::VK_SPACE);
    });
    choose("编辑远程串口");
    EXPECT_EQ(dlg_->m_remotePorts, (std::vector<RemotePortSetting>{{20, url}}));
    std::string number;
    tk::testing::WhenModalShown([&] {
        tk::Window* focus = tk::Window::GetFocus();
        number = focus ? focus->GetWindowText() : "";
        for (int i = 0; i < 3; ++i) tk::testing::PressKey(tk::VK_TAB);
        tk::testing::PressKey(tk::VK_DOWN);
        if (focus) tk::testing::Click(*focus->GetParent(), tk::IDOK);
    });
    menu = choose("编辑远程串口");
    EXPECT_EQ(number, "20");
    ASSERT_GE(menu.size(), 2u);
    EXPECT_EQ(menu[menu.size() - 2].text, "编辑远程串口 COM20...");
    EXPECT_EQ(dlg_->m_remotePorts,
              (std::vector<RemotePortSetting>{{20, "tcp://127.0.0.1:" + port}}));

    // Removed (the box asks first): the port in use is gone as a pulled one is.
    choose("删除远程串口");
    ASSERT_TRUE(tk::testing::ProcessEventsUntil([&] { return entries().size() == 1; }, 3000));
    EXPECT_EQ(entries(), Entries{"COM5"});
    EXPECT_EQ(g_comPort.IsOpen(), 0);
    EXPECT_EQ(boxTexts().back(), "当前串口已被卸载！");
    EXPECT_TRUE(dlg_->m_remotePorts.empty());
    EXPECT_EQ(extrasText().find("RemotePorts"), std::string::npos);
}

// OK with a form that names no port says why and leaves the dialog up;
// with one that does, it ends it with that port. Modeless here, so that
// whether it ended shows (a modeless dialog's end hides it).
TEST_F(RemoteListTest, TheDialogStaysUpUntilItsFormNamesAPort) {
    CRemotePortDlg refused("添加远程串口", {"5", "rack7", "70000", 0}, {}, nullptr);
    ASSERT_TRUE(refused.Create());
    tk::testing::Click(refused, tk::IDOK);
    EXPECT_TRUE(refused.IsWindowVisible());
    EXPECT_EQ(boxTexts(), Entries{"端口应为 1~65535!"});
    CRemotePortDlg taken("添加远程串口", {"5", "rack7", "2001", 1}, {}, nullptr);
    ASSERT_TRUE(taken.Create());
    tk::testing::Click(taken, tk::IDOK);
    EXPECT_FALSE(taken.IsWindowVisible());
    EXPECT_EQ(taken.Chosen(), (RemotePortSetting{5, "tcp://rack7:2001"}));
}

// A list kept from an earlier run is there before the first scan: its port
// is listed and opened at start-up like any other.
TEST_F(RemoteListTest, TheKeptListIsReadBeforeTheFirstScan) {
    ASSERT_TRUE(testing_support::ser2netInstalled()) << "scripts/setup-deps.sh installs ser2net";
    testing_support::Ser2netServer server;
    ASSERT_TRUE(server.started()) << server.error();
    ExtrasValues v;
    v.remotePorts = {{7, server.url()}, {8, "rfc2217://no-port"}};
    ASSERT_TRUE(SaveExtrasFile(kExtrasFileName, v).ok());
    start();
    EXPECT_EQ(entries(), Entries{"COM7"});
    EXPECT_TRUE(tk::testing::ProcessEventsUntil([] { return g_comPort.IsOpen() == 1; }, 5000));
}

}  // namespace
