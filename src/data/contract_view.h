#pragma once
#include <QString>

namespace corvane {

// What the data module's rules need of the window that shows the contract. The main
// window implements it; rule tests use a plain recording one.
class ContractView {
  public:
    virtual ~ContractView() = default;
    // Sets the input lock (true) or clears it, and the buttons that follow it.
    virtual void prset_input_readonly(bool lock) = 0;
    // The contract number shown in the number field.
    virtual QString keyText() const = 0;
    // Sets the text of a caption by its control name ("lbSaler", "lbManagerSign", ...).
    virtual void setCaption(const QString& label, const QString& text) = 0;
};

}  // namespace corvane
