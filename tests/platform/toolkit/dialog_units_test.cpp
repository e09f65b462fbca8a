// Dialog units: the rounding of the conversion, the dialog font's base
// units and the pixel size of a real dialog built from a template.
#include "platform/toolkit/dialog_units.h"

#include "platform/toolkit/caption_fit.h"

#include "tests/platform/toolkit/toolkit_fixture.h"

namespace toolkit_test {
namespace {

TEST(DialogUnits, MulDivRoundsHalfAwayFromZero) {
    struct Case {
        int a, b, c, expected;
    };
    const Case cases[] = {
        {361, 6, 4, 542},   // 541.5
        {273, 12, 8, 410},  // 409.5
        {361, 7, 4, 632},   // 631.75
        {273, 13, 8, 444},  // 443.625
        {3, 6, 4, 5},       // 4.5
        {1, 6, 4, 2},       // 1.5
        {-3, 6, 4, -5},     // -4.5
        {3, -6, 4, -5},
        {3, 6, -4, -5},
        {7, 1, 0, -1},                   // division by zero
        {0x7FFFFFFF, 2, 1, -1},          // does not fit
        {0x40000000, 4, 4, 0x40000000},  // 64-bit product
    };
    for (const Case& k : cases)
        EXPECT_EQ(MulDiv(k.a, k.b, k.c), k.expected) << k.a << "*" << k.b << "/" << k.c;
}

TEST(DialogUnits, BaseXIsTheRoundedAverageLetterWidth) {
    EXPECT_EQ(BaseXFromAlphabetExtent(312), 6);  // 12 per pair of letters
    EXPECT_EQ(BaseXFromAlphabetExtent(337), 6);  // 12.96: 12 + 1 halved
    EXPECT_EQ(BaseXFromAlphabetExtent(338), 7);  // 13
}

TEST(DialogUnits, ConvertsEachValueOnItsOwn) {
    const BaseUnits units{6, 12};
    // The send group of the terminal template: 85, 209, 272, 48.
    EXPECT_EQ(DluToPixels(85, 209, 272, 48, units), (Rect{128, 314, 128 + 408, 314 + 72}));
    EXPECT_EQ(DluToPixels(361, 273, units), (Size{542, 410}));
}

TEST(DialogUnits, SongFontResolvesToTheInstalledSongFace) {
    // 宋体 is not installed; the toolkit picks the Song-style CJK font.
    EXPECT_EQ(DialogFontFamily("宋体"), "AR PL UMing CN");
    EXPECT_EQ(DialogFontFamily("SimSun"), "AR PL UMing CN");
    // Dialogs are drawn at 104 dpi: 9 pt is 13 px, where the font has 52
    // letters in 338 px (base X 7) and is 13 px high.
    EXPECT_EQ(PointsToPixels(9), 13);
    EXPECT_EQ(MeasureBaseUnits("宋体", 9), (BaseUnits{7, 13}));
}

TEST(DialogUnits, DialogAndControlsGetThePixelSizesOfTheirTemplate) {
    Dialog dialog(Template(361, 273,
                           {Ctl(ControlKind::GroupBox, 1010, "设置", 3, 178, 80, 79),
                            Ctl(ControlKind::PushButton, 1026, "", 172, 186, 37, 17)}));
    ASSERT_TRUE(dialog.Create());
    EXPECT_EQ(dialog.GetBaseUnits(), (BaseUnits{7, 13}));
    EXPECT_EQ(dialog.GetClientRect(), (Rect{0, 0, 632, 444}));

    // 3, 178, 80, 79 -> 5.25, 289.25, 140, 128.375
    Rect group = dialog.GetDlgItem(1010)->GetWindowRect();
    dialog.ScreenToClient(&group);
    EXPECT_EQ(group, (Rect{5, 289, 5 + 140, 289 + 128}));
    // 172, 186, 37, 17 -> 301, 302.25, 64.75, 27.625
    Rect button = dialog.GetDlgItem(1026)->GetWindowRect();
    dialog.ScreenToClient(&button);
    EXPECT_EQ(button, (Rect{301, 302, 301 + 65, 302 + 28}));

    Rect mapped{3, 178, 83, 257};
    dialog.MapDialogRect(&mapped);
    EXPECT_EQ(mapped, (Rect{5, 289, 145, 418}));
    dialog.DestroyWindow();
}

// A caption fits when its text is no wider and no higher than the room its
// control leaves it: a check box's after its box and half a digit, a push
// button's inside its frame, a label's whole.
TEST(DialogUnits, CaptionFitMeasuresTheTextAgainstItsRoom) {
    using K = ControlKind;
    Dialog dialog(Template(200, 100,
                           {Ctl(K::AutoCheckBox, 1, "自动换行", 0, 0, 40, 12),  // 52 of 53 px
                            Ctl(K::AutoCheckBox, 2, "自动换行", 0, 14, 39, 12),
                            Ctl(K::StaticText, 3, "ms", 0, 28, 8, 8),  // 13 of 14 px
                            Ctl(K::StaticText, 4, "ms", 0, 38, 7, 8),
                            Ctl(K::StaticText, 5, "ms", 0, 48, 9, 7),  // 11 px high
                            Ctl(K::PushButton, 6, "选择文件", 0, 60, 42, 14),
                            Ctl(K::PushButton, 7, "选择文件", 0, 76, 30, 14),
                            Ctl(K::Edit, 8, "", 50, 0, 5, 5)}));
    ASSERT_TRUE(dialog.Create());
    ASSERT_EQ(dialog.GetBaseUnits(), (BaseUnits{7, 13}));
    const CaptionFit box = MeasureCaption(*dialog.GetDlgItem(1));
    EXPECT_EQ(box.needed, (Size{52, 13}));
    EXPECT_EQ(box.room.cx, 70 - 17);  // a 14 px box and 3 px before the text
    EXPECT_TRUE(box.Fits());
    EXPECT_FALSE(MeasureCaption(*dialog.GetDlgItem(2)).Fits());
    EXPECT_TRUE(MeasureCaption(*dialog.GetDlgItem(3)).Fits());
    EXPECT_FALSE(MeasureCaption(*dialog.GetDlgItem(4)).Fits());
    EXPECT_FALSE(MeasureCaption(*dialog.GetDlgItem(5)).Fits());
    EXPECT_TRUE(MeasureCaption(*dialog.GetDlgItem(6)).Fits());
    EXPECT_FALSE(MeasureCaption(*dialog.GetDlgItem(7)).Fits());
    EXPECT_TRUE(MeasureCaption(*dialog.GetDlgItem(8)).Fits());  // no caption
    dialog.DestroyWindow();
}

}  // namespace
}  // namespace toolkit_test
