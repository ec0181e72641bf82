#pragma once
#include <QWidget>

namespace corvane::host {

// The window shown while a start connects: no frame, no input, centred on the screen.
class Frmsplish : public QWidget {
    Q_OBJECT
  public:
    explicit Frmsplish(QWidget* parent = nullptr);

    static constexpr int kWidth = 318;
    static constexpr int kHeight = 185;

    // Shows the window and paints it before the start blocks the event loop.
    void showNow();
};

}  // namespace corvane::host
