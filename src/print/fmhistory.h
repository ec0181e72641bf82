#pragma once
#include <QDialog>
#include <functional>

#include "data/contract_history.h"

class QTableWidget;
class QPlainTextEdit;
class QLabel;

// The contract's history: its archived versions and its change documents. It only shows;
// what is read and which versions a double-click compares are the history rules'.
class TfmHistory : public QDialog, public corvane::contract_history::HistoryView {
    Q_OBJECT
  public:
    explicit TfmHistory(QWidget* parent = nullptr);

    // Where a comparison goes (the preview of the comparison report).
    void setComparisonShower(std::function<void(const corvane::contract_history::Comparison&)> f) {
        compare_ = std::move(f);
    }
    void setRules(corvane::contract_history::ContractHistory* rules) { rules_ = rules; }

    void showHistory(const corvane::contract_history::History& history) override;
    void showDocumentText(const QString& text) override;
    void showComparison(const corvane::contract_history::Comparison& comparison) override;

  private:
    QLabel* caption_;
    QTableWidget* versions_;
    QTableWidget* documents_;
    QPlainTextEdit* text_;
    corvane::contract_history::ContractHistory* rules_ = nullptr;
    std::function<void(const corvane::contract_history::Comparison&)> compare_;
};
