#include "module_state.h"

#include <QApplication>
#include <QWidget>

#include "editor/fmmain.h"
#include "host/module.h"
#include "platform/ui/date_format.h"
#include "state/host_record.h"
#include "state/main_state.h"

namespace corvane::test {

void resetModuleState() {
    if (host::Module* module = host::Module::instance()) {
        // The main window first: its close ends the run and disconnects the databases.
        if (host::Module::onScreen()) module->fmMain()->close();
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible()) w->close();
    }
    state::hostRecord() = state::HostRecord{};
    state::mainState() = state::TMain_state{};
    ui::dateSettings() = ui::DateSettings{};
}

}  // namespace corvane::test
