/*
 * Connects the main window's toolbar command to contractSearch and acts as its SearchView, raising
 * the window's key selector and running the shared search dialog modally.
 */
#include "search/search_commands.h"

#include <QAbstractButton>
#include <QDialog>

#include "platform/prompt/dialogs.h"
#include "platform/ui/commands.h"
#include "platform/ui/data_link.h"
#include "search/fmsearch.h"

namespace corvane::search {

SearchCommands::SearchCommands(DataModule* dm, QWidget* fmMain, TfmSearch* fmSearch,
                               QObject* parent)
    : QObject(parent), dm_(dm), fmMain_(fmMain), fmSearch_(fmSearch) {
    ui::connectCommand(fmMain, QLatin1String("ToolbarButton971"), this,
                       &SearchCommands::ToolbarButton971Click);
}

void SearchCommands::raiseKeySelector() {
    // Does nothing when the main window has no child named vwKey.
    if (auto* selector = fmMain_->findChild<QWidget*>(QStringLiteral("vwKey"))) selector->raise();
}

std::optional<QString> SearchCommands::execSearch() {
    // On cancel the answer is never read.
    if (prompt::dialogs().execModal(fmSearch_) != QDialog::Accepted) return std::nullopt;
    return fmSearch_->answer();
}

void SearchCommands::ToolbarButton971Click() {
    // A failure inside the search is handed to runGuarded instead of leaving the slot.
    ui::runGuarded([this] { contractSearch(*dm_, *this); });
}

}  // namespace corvane::search
