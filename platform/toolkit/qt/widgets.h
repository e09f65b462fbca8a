// The Qt widgets behind the toolkit's windows. Toolkit-internal.
//
// Each widget holds its core weakly and raises the classic notifications
// from the Qt events that match them: clicked (user only) is BN_CLICKED,
// activated (user only) is CBN_SELCHANGE, an edit's user changes are
// EN_UPDATE + EN_CHANGE, focus in/out EN_SETFOCUS/EN_KILLFOCUS.
#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/toolkit/dialog_template.h"
#include "platform/toolkit/geometry.h"
#include "platform/toolkit/qt/frame_pacer.h"
#include "platform/toolkit/qt/window_core.h"

class QPainter;

namespace platform::toolkit::detail {

class DialogWidget : public QWidget {
public:
    DialogWidget(std::weak_ptr<WindowCore> core, QWidget* parent);
    // The painter of the paint event in progress, for Dialog::DrawIcon.
    static QPainter* CurrentPainter();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    std::weak_ptr<WindowCore> core_;
};

class LineEditWidget : public QLineEdit {
public:
    LineEditWidget(std::weak_ptr<WindowCore> core, std::uint32_t style, QWidget* parent);
    // A text set by the program: EN_UPDATE + EN_CHANGE as the classic edit.
    void SetProgramText(const QString& text);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    std::weak_ptr<WindowCore> core_;
    bool digitsOnly_;
};

class MultiEditWidget : public QPlainTextEdit {
public:
    MultiEditWidget(std::weak_ptr<WindowCore> core, std::uint32_t style, QWidget* parent);
    // A text set by the program: no notification, as the classic edit.
    void SetProgramText(const QString& text);
    void ReplaceSelection(const QString& text);  // raises EN_UPDATE + EN_CHANGE
    void SetLimit(int maxChars) { limit_ = maxChars; }
    int Limit() const { return limit_; }
    bool WantsReturn() const { return wantReturn_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    // Qt's own edit menu with the program's extras, at pos (global).
    void ShowContextMenu(const QPoint& pos);
    void OnContentsChange(int position, int removed, int added);
    int RoomFor(int selected) const;
    void InsertTyped(const QString& text);  // as typed: notifies

    std::weak_ptr<WindowCore> core_;
    bool wantReturn_;
    bool programChange_ = false;
    int limit_ = 32767;
};

class StaticWidget : public QLabel {
public:
    StaticWidget(std::weak_ptr<WindowCore> core, bool notify, QWidget* parent);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::weak_ptr<WindowCore> core_;
    bool notify_;
};

// The number of a pane text in the order of the calls that set texts; any
// thread.
std::uint64_t NextPaneTextSequence();

class StatusBarWidget : public QWidget {
public:
    explicit StatusBarWidget(QWidget* parent);
    void SetParts(std::vector<int> rightEdges);
    int Parts() const { return static_cast<int>(rightEdges_.size()); }
    // Sets the pane's text unless a text set later (a greater sequence
    // number, taken when its SetText was called) is already there: a text
    // queued by a worker never overwrites a newer one.
    void SetPaneText(int pane, QString text, std::uint64_t sequence);
    QString PaneText(int pane) const;
    int PreferredHeight() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<int> rightEdges_{-1};
    std::vector<QString> texts_{QString()};
    std::vector<std::uint64_t> sequences_{0};
    // The counter pane changes with every read of a device that floods.
    FramePacer* pacer_ = new FramePacer(this);
};

// The widget for one control of a template, child of parent, placed at
// pixels (a drop-down list at its closed height), bound to core; nullptr
// for a custom class nobody registered.
QWidget* CreateControlWidget(const ControlTemplate& control, const Rect& pixels, QWidget* parent,
                             const std::shared_ptr<WindowCore>& core);

}  // namespace platform::toolkit::detail
