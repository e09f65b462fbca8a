// Counts the paints a widget gets, and when the last one came.
#pragma once

#include <QEvent>
#include <QObject>
#include <QWidget>
#include <chrono>

namespace toolkit_test {

class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int count = 0;
    std::chrono::steady_clock::time_point last;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++count;
            last = std::chrono::steady_clock::now();
        }
        return false;
    }
};

// Paints a widget that changes at every step may get, steps run back to
// back for `elapsed`: about one a frame (16 ms), a few more for the first
// and for the timer's slack.
inline int PaintsAllowed(std::chrono::steady_clock::duration elapsed) {
    return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count() /
                            16) + 3;
}

}  // namespace toolkit_test
