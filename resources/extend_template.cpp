#include "resources/extend_template.h"

#include "resources/resource.h"

namespace {

using namespace platform::toolkit;

// The panel's controls (preset slots, loop and file send) come with the
// panel's room; until then the panel is an empty child dialog.
DialogTemplate MakeExtendTemplate() {
    DialogTemplate t;
    t.id = IDD_EXTEND;
    t.cx = 160;
    t.cy = 273;
    t.fontFace = "宋体";
    t.fontPointSize = 9;
    t.style = DS_CHILD;
    return t;
}

}  // namespace

const DialogTemplate& ExtendTemplate() {
    static const DialogTemplate t = MakeExtendTemplate();
    return t;
}
