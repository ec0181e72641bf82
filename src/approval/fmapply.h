#pragma once
#include <QDialog>
#include <QStringList>
#include <memory>

#include "approval/approval.h"
#include "data/data_module.h"

namespace Ui {
class TfmApply;
}

// Chooses the signature levels applied for. Created once: the ticks stay from one showing
// to the next within a run.
class TfmApply : public QDialog {
    Q_OBJECT
  public:
    // What the decision is about, shown above the controls: what changed since the version
    // signed last, or what is signed for the first time. A long one scrolls.
    void setSummary(const QStringList& lines);
    explicit TfmApply(corvane::DataModule* dm, QWidget* parent = nullptr);
    ~TfmApply() override;

    // The captions of the two upper levels, set before each showing.
    void setCaptions(const corvane::approval::ApplyCaptions& captions);
    // The levels ticked now.
    corvane::approval::ApplyChoice choice() const;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    std::unique_ptr<Ui::TfmApply> ui;
    corvane::DataModule* dm;
};
