/*
 * Update paints at once when a frame has passed since the last paint began; otherwise it arms one
 * timer for the rest of the frame, and timerEvent does that paint. Painting records each paint's
 * start and length.
 */
#include "platform/toolkit/qt/frame_pacer.h"

#include <QTimerEvent>
#include <algorithm>

namespace platform::toolkit::detail {

void FramePacer::Update() {
    if (frameTimer_.isActive()) return;
    // For example, if the last paint took 6 ms, the frame is max(16, 24) = 24 ms; 10 ms after the
    // paint began, the timer is set for 14 ms.
    const qint64 frameMs = std::max(kFrameMs, kPaintShare * lastPaintMs_);
    const qint64 since = sincePaint_.isValid() ? sincePaint_.elapsed() : frameMs;
    if (since >= frameMs) {
        target_->update();
        return;
    }
    frameTimer_.start(static_cast<int>(frameMs - since), this);
}

void FramePacer::timerEvent(QTimerEvent* event) {
    if (event->timerId() != frameTimer_.timerId()) return QObject::timerEvent(event);
    frameTimer_.stop();
    target_->update();
}

void PacedScrollBar::paintEvent(QPaintEvent* event) {
    FramePacer::Painting painting(*pacer_);
    QScrollBar::paintEvent(event);
}

}  // namespace platform::toolkit::detail
