// FramePacer: the paints of a widget whose content changes hundreds of
// times a second (a device flooding the port), at most one a frame; and
// PacedScrollBar, a scroll bar painted that way.
//
// Update asks for a paint: at once when the widget's last paint began a
// frame ago or more, else when that frame is over; the paint always shows
// the latest state, and nothing waits longer than a frame. The widget
// calls Painted at the start of each paintEvent. Window thread only.
#pragma once

#include <QBasicTimer>
#include <QElapsedTimer>
#include <QObject>
#include <QScrollBar>
#include <QWidget>

namespace platform::toolkit::detail {

class FramePacer : public QObject {
public:
    static constexpr qint64 kFrameMs = 16;

    explicit FramePacer(QWidget* target) : QObject(target), target_(target) {}
    void Update();
    void Painted() { sincePaint_.start(); }

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    QWidget* target_;
    QBasicTimer frameTimer_;    // a paint waiting for its frame
    QElapsedTimer sincePaint_;  // since the start of the last paint
};

// Every change of the range or the value asks for a paint of the bar, and
// with it a repaint and flush of the window it is in: while lines arrive
// hundreds of times a second that costs more than taking them. Its state
// follows every change at once; only its picture waits for the frame.
class PacedScrollBar : public QScrollBar {
public:
    PacedScrollBar(Qt::Orientation orientation, QWidget* parent)
        : QScrollBar(orientation, parent) {}

protected:
    void sliderChange(SliderChange) override { pacer_->Update(); }
    void paintEvent(QPaintEvent* event) override;

private:
    FramePacer* pacer_ = new FramePacer(this);
};

}  // namespace platform::toolkit::detail
