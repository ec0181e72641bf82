#pragma once

namespace corvane {

// What the header's editing rules need of the window beyond the display rules.
class HeaderEditView {
  public:
    virtual ~HeaderEditView() = default;
    // The contract number field is typed into only while a new contract is entered.
    virtual void setKeyEditable(bool editable) = 0;
    // A new contract: the contract page shows and the number field takes the focus.
    virtual void showContractPage() = 0;
};

}  // namespace corvane
