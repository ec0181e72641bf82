#pragma once
#include <QString>

#include "data/signature_check.h"

namespace corvane {

// The captions the header rules set on the window, named as the window's labels are. A
// caption the window does not show cannot be written.
enum class Caption {
    lbSaler,
    LbInputer,
    lbManagerSign,
    lbCheckerSign,
    lbGmanagerSign,
    lbChairmanSign,
};
inline constexpr Caption kCaptions[] = {Caption::lbSaler,        Caption::LbInputer,
                                        Caption::lbManagerSign,  Caption::lbCheckerSign,
                                        Caption::lbGmanagerSign, Caption::lbChairmanSign};
// The label's control name ("lbSaler", ...), for messages and tests.
QString captionName(Caption caption);

// What the header rules need of the window that shows the contract. The main window
// implements it; rule tests use a plain recording one.
class ContractView {
  public:
    virtual ~ContractView() = default;
    // Sets the input lock (true) or clears it, and the buttons that follow it.
    virtual void prset_input_readonly(bool lock) = 0;
    virtual void setCaption(Caption caption, const QString& text) = 0;
    // Beside the signature captions: whether the stored contract still matches what its
    // signatures covered (empty text: nothing to say).
    virtual void setSignatureWarning(const SignatureWarning& warning) = 0;
};

}  // namespace corvane
