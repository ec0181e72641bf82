/*
 * Runs the lifecycle of the running-module fixture. SetUp resets module-wide state, requires the
 * engine and builds the demo company on it; TearDown resets again and checks the scripted dialogs.
 * start hands dllmain a host record built from a SignOn, and module, dm and fmMain all reach the
 * module through host::Module::ensure.
 */
#include "running_module.h"

#include "data/data_module.h"
#include "editor/fmmain.h"
#include "host/module.h"
#include "module_state.h"
#include "state/main_state.h"

namespace corvane::test {

void RunningModuleTest::SetUp() {
    resetModuleState();
    CORVANE_REQUIRE_ENGINE(engine());
    demo_ = std::make_unique<DemoDb>(engine());
}

void RunningModuleTest::TearDown() {
    resetModuleState();
    dialogs.verify();
}

void RunningModuleTest::showContract(const QString& orderno) {
    ASSERT_TRUE(fmMain()->fcVwKeyLocate(orderno));
    ASSERT_EQ(dm().tbA.field(QStringLiteral("orderno")).text(), orderno);
    // Cleared after the move so later checks in the test see only the messages that follow it.
    dialogs.messages.clear();
}

void RunningModuleTest::start(const SignOn& s) {
    // Kept in the member para rather than a local, so the record the module was given outlives
    // this call.
    para = std::make_unique<HostPara>(s, demo());
    module().dllmain(para->get());
    ASSERT_TRUE(host::Module::onScreen()) << host::Module::lastError();
}

host::Module& RunningModuleTest::module() {
    return host::Module::ensure();
}

DataModule& RunningModuleTest::dm() {
    return *module().fmdata();
}

TfmMain* RunningModuleTest::fmMain() {
    return module().fmMain();
}

}  // namespace corvane::test
