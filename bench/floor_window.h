#pragma once
// The toolkit's floor under a move of the main window: the window built from the module's
// own fmmain.ui as plain widgets (no module code), reading a contract with the header and
// lines statements of a move through the engine's C API and setting the texts of the same
// controls where they changed. What a move of the module's window is weighed against.
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "raw_engine.h"

class QMainWindow;
class QWidget;

namespace corvane::bench {

struct Sent;

class FloorWindow {
  public:
    // The header and lines statements are taken from a move's statements as the module sent
    // them; keys are the key selector's entries.
    FloorWindow(RawDb& db, const std::vector<Sent>& move, const QStringList& keys);
    ~FloorWindow();

    // The values of the two statements for a move to key row row, from that move's
    // statements (built before the clock, as the engine's replay is).
    struct Values {
        int row = -1;
        std::vector<RawValue> header, lines;
    };
    Values valuesFor(const std::vector<Sent>& move, int row) const;

    // The move: both statements through the C API, the changed texts on the controls.
    void move(const Values& v);
    // The whole window painted now.
    void paint();
    // The contract number the window shows.
    QString shownNumber() const;

  private:
    struct Ui;
    RawDb& db_;
    int header_ = -1, lines_ = -1;
    std::unique_ptr<QMainWindow> window_;
    std::unique_ptr<Ui> ui_;
};

}  // namespace corvane::bench
