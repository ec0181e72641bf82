#pragma once
#include <QHash>
#include <QList>
#include <QPointer>
#include <QToolButton>
#include <QWidget>
#include <functional>

#include "platform/db/dataset.h"

namespace corvane::ui {

// A row of flat buttons that move and edit a dataset. Only the buttons asked for are
// shown; each carries its hint. It asks no confirmation of its own: the dataset's rules
// ask where they must.
class DbNavigator : public QWidget {
    Q_OBJECT
  public:
    enum Button { First, Prior, Next, Last, Insert, Delete, Edit, Post, Cancel };

    explicit DbNavigator(QWidget* parent = nullptr);

    void setDataset(db::Dataset* dataset);
    db::Dataset* dataset() const { return dataset_; }
    // Shows these buttons, in the navigator's fixed order, with these hints.
    void setButtons(const QList<QPair<Button, QString>>& buttonsAndHints);
    QToolButton* button(Button b) const { return buttons_.value(b); }
    // Replaces what a button does (the dataset is then not touched by it).
    void setAction(Button b, std::function<void()> action) { actions_[b] = std::move(action); }
    // Runs a button's action as a click would.
    void press(Button b);

  private:
    void updateButtons();

    QPointer<db::Dataset> dataset_;
    QHash<int, QToolButton*> buttons_;
    QHash<int, std::function<void()>> actions_;
};

}  // namespace corvane::ui
