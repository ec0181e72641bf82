#pragma once
#include <QString>

namespace corvane {

// What the line rules need of the window: the price caption, the new-line option and a way
// back to the contract number when a line is started too early.
class LineView {
  public:
    virtual ~LineView() = default;
    // Caption of the price field: "购买单价" for a per-unit line, "购买金额" otherwise.
    virtual void setPriceCaption(const QString& text) = 0;
    // The new-line option "添加到最后" (new lines go after the last one).
    virtual bool addAtBottom() const = 0;
    // The contract page shows, the line panel goes and the number field takes the focus.
    virtual void showHeaderForNumber() = 0;
};

}  // namespace corvane
