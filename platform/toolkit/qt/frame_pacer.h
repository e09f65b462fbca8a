// FramePacer: the paints of a widget whose content changes hundreds of
// times a second (a device flooding the port), at most one a frame; and
// PacedScrollBar, a scroll bar painted that way.
//
// Update asks for a paint: at once when the widget's last paint began a
// frame ago or more, else when that frame is over; the paint always shows
// the latest state, and nothing waits longer than a frame. A frame is
// 16 ms, or four times what the last paint took when that is more (a view
// full of Chinese text takes several milliseconds), so that painting never
// takes more than a fifth of the window thread. The widget holds a Painting
// for the length of each paintEvent. Window thread only.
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

    static constexpr qint64 kPaintShare = 4;  // a frame is at least this many paints long

    explicit FramePacer(QWidget* target) : QObject(target), target_(target) {}
    void Update();

    class Painting {
    public:
        explicit Painting(FramePacer& pacer) : pacer_(pacer) { pacer_.sincePaint_.start(); }
        ~Painting() { pacer_.lastPaintMs_ = pacer_.sincePaint_.elapsed(); }
        Painting(const Painting&) = delete;
        Painting& operator=(const Painting&) = delete;

    private:
        FramePacer& pacer_;
    };

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    QWidget* target_;
    QBasicTimer frameTimer_;    // a paint waiting for its frame
    QElapsedTimer sincePaint_;  // since the start of the last paint
    qint64 lastPaintMs_ = 0;    // how long it took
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
