#pragma once
#include <QStringList>

class QDialog;
class QPlainTextEdit;

namespace corvane::approval {

// The summary of a decision in its box, read from the top.
void showSummary(QPlainTextEdit* box, const QStringList& lines);
// A dialog never taller than the screen it opens on: the summary box scrolls instead.
void keepWithinScreen(QDialog* dialog);

}  // namespace corvane::approval
