// The two toolbar commands that close the library and start it again without a new host
// record: the history switch and the options dialog.
//
// This is how a subsystem wires its commands: it finds the main window's buttons by their
// names and connects them to its own command, in its own folder, never in the window's
// file. Search, printing and approval wire theirs from src/search, src/print and
// src/approval in the same way when their commands are built; until then their buttons
// are not connected.
#include <QAbstractButton>
#include <QDialog>

#include "data/data_module.h"
#include "editor/fmmain.h"
#include "host/fmsetoption.h"
#include "host/module.h"
#include "platform/prompt/dialogs.h"
#include "platform/ui/commands.h"
#include "state/host_record.h"
#include "state/main_state.h"

namespace corvane::host {

void Module::wireLibraryCommands() {
    ui::connectCommand(fmMain_, QLatin1String("btViewHistory"), this, &Module::btViewHistoryClick);
    ui::connectCommand(fmMain_, QLatin1String("ToolbarButton973"), this,
                       &Module::ToolbarButton973Click);
}

void Module::btViewHistoryClick() {
    if (!fmdata_->saveOrDiscardGuard()) return;
    state::TMain_state& st = state::mainState();
    st.view_history = st.view_history == 1 ? 0 : 1;
    showHistoryHint();
    restart();
}

void Module::showHistoryHint() {
    ui::commandButton(fmMain_, QLatin1String("btViewHistory"))
        ->setToolTip(state::mainState().view_history == 1 ? QStringLiteral("查看当前库")
                                                          : QStringLiteral("查看历史库"));
}

void Module::ToolbarButton973Click() {
    if (!fmdata_->saveOrDiscardGuard()) return;
    if (prompt::dialogs().execModal(fmSetOption_) != QDialog::Accepted) return;
    restart();
}

}  // namespace corvane::host
