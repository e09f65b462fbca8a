// Shared set-up of the toolkit tests: the toolkit started once per program
// with modal boxes in test mode, and small helpers to write templates.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/toolkit/application.h"
#include "platform/toolkit/dialog.h"
#include "platform/toolkit/modal_seam.h"
#include "platform/toolkit/testing/test_driver.h"

namespace toolkit_test {

using namespace platform::toolkit;

// Made once for the whole test program: one ToolkitSession lives from before the first test to
// after the last, and modal boxes start in test mode, so no test shows a real box unless it turns
// test mode off.
class ToolkitEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        session_ = std::make_unique<ToolkitSession>();
        modal_seam::EnableTestMode(true);
    }
    void TearDown() override { session_.reset(); }

private:
    std::unique_ptr<ToolkitSession> session_;
};

// An inline variable has one definition however many test files include this header, so the
// environment is registered once at static initialisation, and GoogleTest takes ownership of it.
inline ::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new ToolkitEnvironment);

inline ControlTemplate Ctl(ControlKind kind, int id, std::string caption, int x, int y, int cx,
                           int cy, std::uint32_t style = WS_VISIBLE) {
    ControlTemplate c;
    c.kind = kind;
    c.id = id;
    c.caption = std::move(caption);
    c.x = x;
    c.y = y;
    c.cx = cx;
    c.cy = cy;
    // WS_VISIBLE is added whatever style is passed, so callers list only their other styles.
    c.style = style | WS_VISIBLE;
    return c;
}

inline DialogTemplate Template(int cx, int cy, std::vector<ControlTemplate> controls,
                               std::uint32_t style = DS_CAPTION | DS_SYSMENU | DS_VISIBLE) {
    DialogTemplate t;
    t.id = 100;
    t.caption = "test";
    t.cx = cx;
    t.cy = cy;
    t.style = style;
    t.controls = std::move(controls);
    return t;
}

// A modeless top-level dialog that records every notification it gets.
class RecordingDialog : public Dialog {
public:
    using Dialog::Dialog;
    // Records one WM_COMMAND: the notification code from the high word of WPARAM and the control
    // id from the low word; the defaulted equality lets EXPECT_EQ compare lists of notices.
    struct Notice {
        unsigned code;
        int id;
        friend bool operator==(const Notice&, const Notice&) = default;
    };
    std::vector<Notice> notices;

    // Every WM_COMMAND is recorded before the base dialog handles it, so recording changes nothing
    // that the dialog does.
    LResult WindowProc(unsigned message, WParam w, LParam l) override {
        if (message == WM_COMMAND) notices.push_back({HiWord(w), static_cast<int>(LoWord(w))});
        return Dialog::WindowProc(message, w, l);
    }
};

// Lets GoogleTest print mismatched notices as a code and an id.
inline void PrintTo(const RecordingDialog::Notice& n, std::ostream* os) {
    *os << "{code " << n.code << ", id " << n.id << "}";
}

}  // namespace toolkit_test
