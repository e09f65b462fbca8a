#include "platform/toolkit/qt/frame_pacer.h"

#include <QTimerEvent>

namespace platform::toolkit::detail {

void FramePacer::Update() {
    if (frameTimer_.isActive()) return;
    const qint64 since = sincePaint_.isValid() ? sincePaint_.elapsed() : kFrameMs;
    if (since >= kFrameMs) {
        target_->update();
        return;
    }
    frameTimer_.start(static_cast<int>(kFrameMs - since), this);
}

void FramePacer::timerEvent(QTimerEvent* event) {
    if (event->timerId() != frameTimer_.timerId()) return QObject::timerEvent(event);
    frameTimer_.stop();
    target_->update();
}

void PacedScrollBar::paintEvent(QPaintEvent* event) {
    pacer_->Painted();
    QScrollBar::paintEvent(event);
}

}  // namespace platform::toolkit::detail
