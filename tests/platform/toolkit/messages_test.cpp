// Message maps, posted messages, window messages and the dialog's life:
// creation, data exchange, modal run and close, destruction, exceptions.
#include <QApplication>
#include <QBuffer>
#include <QLabel>
#include <QWidget>
#include <atomic>
#include <stdexcept>
#include <thread>

#include "platform/toolkit/button.h"
#include "platform/toolkit/edit.h"
#include "platform/toolkit/icon.h"
#include "platform/toolkit/qt/custom_controls.h"
#include "platform/toolkit/static_icon.h"
#include "platform/toolkit/status_bar.h"
#include "platform/toolkit/window_thread.h"
#include "tests/platform/toolkit/toolkit_fixture.h"
#include "tests/support/temp_dir.h"

namespace toolkit_test {
namespace {

namespace drive = platform::toolkit::testing;

// A private message that worker threads post in the tests below; it is routed to OnPortData.
constexpr unsigned WM_PORT_DATA = WM_USER + 620;
constexpr int kSend = 700, kHex = 701, kText = 702, kExtend = 703, kIcon = 704;

// The caption, system menu and thick frame give the dialog a frame, so its window rect is larger
// than its client rect.
DialogTemplate MainTemplate() {
    return Template(
        200, 150,
        {Ctl(ControlKind::PushButton, kSend, "发送", 5, 5, 40, 14, WS_TABSTOP),
         Ctl(ControlKind::AutoCheckBox, kHex, "HEX发送", 50, 5, 50, 12, WS_TABSTOP),
         Ctl(ControlKind::MultiLineEdit, kText, "", 5, 25, 150, 40, WS_TABSTOP | WS_VSCROLL),
         Ctl(ControlKind::AutoCheckBox, kExtend, "扩展", 110, 5, 40, 12, WS_TABSTOP),
         Ctl(ControlKind::StaticIcon, kIcon, "", 160, 5, 13, 13)},
        DS_CAPTION | DS_SYSMENU | DS_THICKFRAME | DS_VISIBLE);
}

// Routes messages through a static message map and binds its members to controls through
// DoDataExchange, recording what each handler saw.
class MappedDialog : public Dialog {
public:
    MappedDialog() : Dialog(MainTemplate()) {}

    // One string per handler call, in arrival order.
    std::vector<std::string> calls;
    // The wParam of each WM_PORT_DATA in delivery order.
    std::vector<WParam> portData;
    // 1 leaves the HEX check box checked after creation.
    int hexSend = 1;
    std::atomic<int> extend{0};  // a word worker threads read: the atomic binding
    // Bound to the controls by DDX_Control, so GetDlgItem returns these very members.
    Button sendButton;
    Edit sendEdit;
    // Filled in OnDestroy, showing the edit still answers at that point.
    std::string textAtDestroy;

protected:
    // Built once on first use and shared by every instance; the entries' order is not the order of
    // the calls recorded.
    const MessageMap* GetMessageMap() const override {
        using M = MapFor<MappedDialog>;
        static const MessageMap map({
            M::OnSize(&MappedDialog::OnSize),
            M::OnCommand(BN_CLICKED, kSend, &MappedDialog::OnSend),
            M::OnMessage(WM_PORT_DATA, &MappedDialog::OnPortData),
            M::OnDeviceChange(&MappedDialog::OnDeviceChange),
            M::OnCommand(BN_CLICKED, kHex, &MappedDialog::OnHexSend),
            M::OnDestroy(&MappedDialog::OnDestroy),
        });
        return &map;
    }
    // Runs at creation and on each UpdateData; the direction decides whether check states go from
    // members to controls or back.
    void DoDataExchange(DataExchange& dx) override {
        DDX_Control(dx, kSend, sendButton);
        DDX_Control(dx, kText, sendEdit);
        DDX_Check(dx, kHex, hexSend);
        DDX_Check(dx, kExtend, extend);
    }

private:
    // Records the size type and the client size, which is what the test compares.
    void OnSize(unsigned type, int cx, int cy) {
        calls.push_back("size " + std::to_string(type) + " " + std::to_string(cx) + "x" +
                        std::to_string(cy));
    }
    void OnSend() { calls.push_back("send"); }
    // Throws so the test can see the toolkit turn the exception into a message box.
    void OnHexSend() { throw std::runtime_error("handler failed"); }
    LResult OnPortData(WParam w, LParam) {
        portData.push_back(w);
        return 0;
    }
    // The 1 returned here is what SendMessage hands back at the call site.
    int OnDeviceChange(unsigned event, std::uintptr_t data) {
        calls.push_back("device " + std::to_string(event) + " " + std::to_string(data));
        return 1;
    }
    void OnDestroy() { textAtDestroy = sendEdit.GetWindowText(); }
};

TEST(MessageMap, RoutesNotificationsAndMessagesToTheirHandlers) {
    MappedDialog dialog;
    ASSERT_TRUE(dialog.Create());
    drive::ProcessEvents();
    // Drops calls made during creation, such as an initial size.
    dialog.calls.clear();

    drive::Click(dialog, kSend);
    // 0x8000 is recorded as 32768; the handler's return value comes back through SendMessage.
    EXPECT_EQ(dialog.SendMessage(WM_DEVICECHANGE, 0x8000, 3), 1);
    dialog.SendMessage(WM_USER + 5);    // unmapped: default handling, nothing
    // The outer size includes the frame, so the expected size string is built from the client rect
    // read afterwards.
    dialog.MoveWindow(0, 0, 300, 200);  // the window with its frame
    drive::ProcessEvents();
    const Rect client = dialog.GetClientRect();
    EXPECT_EQ(dialog.GetWindowRect().Width(), 300);
    // The unmapped WM_USER + 5 adds nothing to calls.
    EXPECT_EQ(dialog.calls, (std::vector<std::string>{"send", "device 32768 3",
                                                      "size 0 " + std::to_string(client.right) +
                                                          "x" + std::to_string(client.bottom)}));
    dialog.DestroyWindow();
}

TEST(MessageMap, DataExchangeAttachesMembersAndCopiesCheckBoxes) {
    MappedDialog dialog;
    ASSERT_TRUE(dialog.Create());  // OnInitDialog: members into controls
    auto* hex = dynamic_cast<Button*>(dialog.GetDlgItem(kHex));
    EXPECT_EQ(hex->GetCheck(), BST_CHECKED);
    EXPECT_EQ(dialog.GetDlgItem(kSend), &dialog.sendButton);  // the member stands for it
    dialog.sendEdit.SetWindowText("abc");
    EXPECT_EQ(dialog.GetDlgItemText(kText), "abc");

    hex->SetCheck(BST_UNCHECKED);
    dynamic_cast<Button*>(dialog.GetDlgItem(kExtend))->SetCheck(BST_CHECKED);
    // true copies control states into members: unchecked HEX gives 0, checked Extend gives 1.
    EXPECT_TRUE(dialog.UpdateData(true));
    EXPECT_EQ(dialog.hexSend, 0);
    EXPECT_EQ(dialog.extend, 1);
    dialog.hexSend = 1;
    dialog.extend = 0;
    // false copies members back into the controls, reversing both boxes.
    dialog.UpdateData(false);
    EXPECT_EQ(hex->GetCheck(), BST_CHECKED);
    EXPECT_EQ(dynamic_cast<Button*>(dialog.GetDlgItem(kExtend))->GetCheck(), BST_UNCHECKED);
    dialog.DestroyWindow();
    EXPECT_FALSE(dialog.sendButton.IsWindow());
    // Calls on a member whose control is gone return empty instead of failing.
    EXPECT_EQ(dialog.sendButton.GetWindowText(), "");  // harmless once gone
}

TEST(MessageMap, ExceptionInAHandlerBecomesAMessageBox) {
    // Clears earlier records so the single box counted below is this click's.
    modal_seam::ClearRecords();
    MappedDialog dialog;
    ASSERT_TRUE(dialog.Create());
    drive::Click(dialog, kHex);
    ASSERT_EQ(modal_seam::Boxes().size(), 1u);
    EXPECT_EQ(modal_seam::Boxes()[0].text, "handler failed");
    // The failing handler does not close the dialog.
    EXPECT_TRUE(dialog.IsWindow());
    dialog.DestroyWindow();
}

TEST(PostedMessages, ArriveInOrderFromAnyThreadAndAreDroppedOnceTheWindowIsGone) {
    MappedDialog dialog;
    ASSERT_TRUE(dialog.Create());
    const WindowHandle handle = dialog.GetSafeHwnd();
    // The worker finishes before events are processed, so all 100 messages are queued together.
    std::thread worker([handle] {
        for (WParam i = 0; i < 100; ++i) PostMessage(handle, WM_PORT_DATA, i);
    });
    worker.join();
    ASSERT_TRUE(drive::ProcessEventsUntil([&] { return dialog.portData.size() == 100; }, 5000));
    for (WParam i = 0; i < 100; ++i) EXPECT_EQ(dialog.portData[i], i);

    // Posted but not yet delivered when the window goes: never delivered.
    EXPECT_TRUE(handle.PostMessage(WM_PORT_DATA, 1000));
    // One message is still queued when the window goes.
    dialog.DestroyWindow();
    EXPECT_FALSE(handle.IsWindow());
    // Once the window is gone, posting fails both from this thread and from another.
    EXPECT_FALSE(handle.PostMessage(WM_PORT_DATA, 1001));
    std::thread late([handle] { EXPECT_FALSE(PostMessage(handle, WM_PORT_DATA, 1002)); });
    late.join();
    drive::ProcessEvents();
    // The queued 1000 is never delivered; the count stays 100.
    EXPECT_EQ(dialog.portData.size(), 100u);
}

TEST(DialogLife, ModalRunEndsWithTheCloseButtonAndDestroyReachesLiveControls) {
    struct Modal : MappedDialog {
        bool OnInitDialog() override {
            MappedDialog::OnInitDialog();
            sendEdit.SetWindowText("kept");
            // Posted so WindowProc handles it inside the modal loop.
            PostMessage(WM_USER + 1);
            return true;
        }
        LResult WindowProc(unsigned message, WParam w, LParam l) override {
            if (message == WM_USER + 1) {
                // The focus at the start of the loop; MainTemplate's first tab stop is kSend.
                focusAtStart = GetFocus() ? GetFocus()->GetDlgCtrlID() : 0;
                Core()->widget->close();  // the title bar's close button
                return 0;
            }
            return MappedDialog::WindowProc(message, w, l);
        }
        int focusAtStart = 0;
    };
    Application app("测试");
    Modal dialog;
    app.SetMainWnd(&dialog);
    // The main window is named but not created, so GetMainWnd is empty.
    EXPECT_FALSE(GetMainWnd());  // set, but not made yet
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(dialog.focusAtStart, kSend);
    // OnDestroy still reads the text set in OnInitDialog.
    EXPECT_EQ(dialog.textAtDestroy, "kept");
    EXPECT_FALSE(dialog.IsWindow());
    EXPECT_FALSE(GetMainWnd());
    EXPECT_EQ(GetAppTitle(), "测试");
}

TEST(DialogLife, ApplicationRunsItsInstanceAndTakesTheExecutableNameAsTitle) {
    struct App : Application {
        bool InitInstance() override {
            struct Closing : Dialog {
                Closing() : Dialog(Template(100, 60, {})) {}
                bool OnInitDialog() override {
                    // EndDialog before the loop still makes DoModal return IDOK.
                    EndDialog(IDOK);  // ends before the modal loop starts
                    return true;
                }
            } dialog;
            SetMainWnd(&dialog);
            result = dialog.DoModal();
            title = GetAppTitle();
            // The test expects Run to return ExitInstance's 7 once InitInstance returns false.
            return false;
        }
        int ExitInstance() override { return 7; }
        int result = 0;
        std::string title;
    } app;
    // argv[0] becomes the application title.
    char name[] = "toolkit_test";
    char* argv[] = {name, nullptr};
    EXPECT_EQ(app.Run(1, argv), 7);
    EXPECT_EQ(app.result, IDOK);
    EXPECT_EQ(app.title, "toolkit_test");
    EXPECT_TRUE(IsWindowThread());  // the test's own session goes on
}

TEST(DialogLife, WorkerFindsTheMainWindowWhileItExists) {
    Application app;
    MappedDialog dialog;
    app.SetMainWnd(&dialog);
    ASSERT_TRUE(dialog.Create());
    // A worker thread reaches the main window while it exists; posting succeeds.
    std::thread worker([] { EXPECT_TRUE(GetMainWnd().PostMessage(WM_PORT_DATA, 7)); });
    worker.join();
    ASSERT_TRUE(drive::ProcessEventsUntil([&] { return !dialog.portData.empty(); }, 5000));
    dialog.DestroyWindow();
    // After destruction, GetMainWnd from another thread is empty.
    std::thread after([] { EXPECT_FALSE(GetMainWnd()); });
    after.join();
}

TEST(DialogLife, ChildDialogLivesInsideItsParent) {
    MappedDialog parent;
    ASSERT_TRUE(parent.Create());
    RecordingDialog panel(
        Template(60, 100, {Ctl(ControlKind::PushButton, kSend, "1", 5, 5, 20, 12, WS_TABSTOP)},
                 DS_CHILD | DS_VISIBLE));
    ASSERT_TRUE(panel.Create(&parent));
    EXPECT_EQ(panel.GetParent(), &parent);
    // The position is in the parent's client coordinates, as the rect check below confirms.
    panel.MoveWindow(100, 0, 90, 150);
    panel.ShowWindow(SW_HIDE);
    EXPECT_FALSE(panel.IsWindowVisible());
    // ShowWindow returns the previous visibility, false when already hidden.
    EXPECT_TRUE(panel.ShowWindow(SW_HIDE) == false);
    panel.ShowWindow(SW_SHOW);
    EXPECT_TRUE(panel.IsWindowVisible());
    Rect rect = panel.GetWindowRect();
    parent.ScreenToClient(&rect);
    EXPECT_EQ(rect, (Rect{100, 0, 190, 150}));
    // The click is reported to the panel, not its parent.
    drive::Click(panel, kSend);  // the panel's own notifications
    EXPECT_EQ(panel.notices, (std::vector<RecordingDialog::Notice>{{BN_CLICKED, kSend}}));
    parent.DestroyWindow();
    // Destroying the parent also destroys the child panel.
    EXPECT_FALSE(panel.IsWindow());
}

TEST(DialogLife, IconsLoadScaledAndShowInStaticIcons) {
    testing_support::TempDir dir;
    QImage image(48, 48, QImage::Format_ARGB32);
    image.fill(Qt::green);
    const std::string path = dir.path() + "/port.png";
    ASSERT_TRUE(image.save(QString::fromStdString(path)));
    // The 48 by 48 image is scaled to 13 by 13; a missing file yields a null icon.
    const Icon icon = Icon::FromFile(path, 13, 13);
    ASSERT_FALSE(icon.IsNull());
    EXPECT_EQ(icon.Width(), 13);
    EXPECT_TRUE(Icon::FromFile(dir.path() + "/absent.png").IsNull());

    MappedDialog dialog;
    ASSERT_TRUE(dialog.Create());
    auto* state = dynamic_cast<StaticIcon*>(dialog.GetDlgItem(kIcon));
    ASSERT_NE(state, nullptr);
    // SetIcon returns the previous icon, which is null for a fresh static control.
    EXPECT_TRUE(state->SetIcon(icon).IsNull());
    EXPECT_EQ(state->GetIcon(), icon);
    dialog.SetIcon(icon, true);
    EXPECT_TRUE(drive::GrabWindow(dialog, dir.path() + "/shot.png"));
    EXPECT_FALSE(QImage(QString::fromStdString(dir.path() + "/shot.png")).isNull());
    dialog.DestroyWindow();
}

TEST(DialogLife, PaintHandlerDrawsIntoTheClientArea) {
    struct Painted : Dialog {
        Painted() : Dialog(Template(100, 60, {})) {}
        const MessageMap* GetMessageMap() const override {
            static const MessageMap map({MapFor<Painted>::OnPaint(&Painted::OnPaint)});
            return &map;
        }
        void OnPaint() {
            ++paints;
            const Rect client = GetClientRect();
            // Centres the icon, rounding the half pixel up: a client width of 151 and icon width
            // 16 give (151 - 16 + 1) / 2 = 68.
            DrawIcon((client.Width() - icon.Width() + 1) / 2,
                     (client.Height() - icon.Height() + 1) / 2, icon);
        }
        Icon icon;
        int paints = 0;
    };
    QImage red(8, 8, QImage::Format_ARGB32);
    red.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    red.save(&buffer, "PNG");
    Painted dialog;
    // The 8 by 8 PNG is loaded at 16 by 16.
    dialog.icon =
        Icon::FromImageData(png.constData(), static_cast<std::size_t>(png.size()), 16, 16);
    ASSERT_TRUE(dialog.Create());
    testing_support::TempDir dir;
    ASSERT_TRUE(drive::GrabWindow(dialog, dir.path() + "/paint.png"));
    EXPECT_GT(dialog.paints, 0);
    const QImage shot(QString::fromStdString(dir.path() + "/paint.png"));
    const Rect client = dialog.GetClientRect();
    // The centre pixel is the icon's red; the corner at (1, 1) lies outside the icon.
    EXPECT_EQ(shot.pixelColor(client.Width() / 2, client.Height() / 2), QColor(Qt::red));
    EXPECT_NE(shot.pixelColor(1, 1), QColor(Qt::red));
    dialog.DestroyWindow();
}

TEST(DialogLife, CustomControlClassPlugsIntoATemplate) {
    // Registers a widget factory and a factory for the wrapper object under the class name the
    // template refers to.
    detail::RegisterCustomControl(
        "TestDisplay",
        {[](QWidget* parent, const ControlTemplate&, const std::shared_ptr<detail::WindowCore>&) {
             // A label showing "display", which GetDlgItemText reads back below.
             return new QLabel(QStringLiteral("display"), parent);
         },
         [] { return std::make_unique<Edit>(); }});
    ControlTemplate display = Ctl(ControlKind::Custom, 800, "", 0, 0, 100, 50, WS_TABSTOP);
    display.className = "TestDisplay";
    // A copy naming a class that was never registered.
    ControlTemplate unknown = display;
    unknown.className = "Nobody";

    Dialog good(Template(120, 60, {display}));
    ASSERT_TRUE(good.Create());
    EXPECT_NE(dynamic_cast<Edit*>(good.GetDlgItem(800)), nullptr);
    EXPECT_EQ(good.GetDlgItemText(800), "display");
    good.DestroyWindow();

    Dialog bad(Template(120, 60, {unknown}));
    // Create fails for the unknown class and leaves no window behind.
    EXPECT_FALSE(bad.Create());
    EXPECT_FALSE(bad.IsWindow());
}

}  // namespace
}  // namespace toolkit_test
