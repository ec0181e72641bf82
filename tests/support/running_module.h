#pragma once
#include <gtest/gtest.h>

#include <memory>

#include "demo_db.h"
#include "sign_on.h"
#include "strict_dialogs.h"

class TfmMain;

namespace corvane {
class DataModule;
}
namespace corvane::host {
class Module;
}

namespace corvane::test {

// The module as the host runs it, for tests of its windows and commands: the demo company on
// the suite's engine, strict scripted dialogs, and the module started through dllmain with a
// host record built from a SignOn. Every module-wide state is reset before and after each
// test, and the module's windows are closed.
class RunningModuleTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
    // The engine of the demo; a suite over engines answers its parameter.
    virtual db::Engine engine() const { return db::Engine::Sqlite; }

    // Starts a run as the host does, with the record of s on the demo; fails the test when
    // the module does not come on screen. The record stays with the test as the host's
    // variable (para) until the next start.
    void start(const SignOn& s = {});

    // Moves the window to the contract with this number, as the key selector does, and
    // forgets the messages so far.
    void showContract(const QString& orderno);
    // A control of a window by its name; fails the test when there is none.
    template <class T>
    static T* in(QObject* parent, const char* name) {
        T* c = parent->findChild<T*>(QLatin1String(name));
        EXPECT_NE(c, nullptr) << name;
        return c;
    }

    static host::Module& module();
    static DataModule& dm();
    static TfmMain* fmMain();
    DemoDb& demo() { return *demo_; }

    StrictDialogs dialogs;
    std::unique_ptr<HostPara> para;

  private:
    std::unique_ptr<DemoDb> demo_;
};

// The running module on each engine of the suite's parameter.
class RunningModuleOnEngines : public RunningModuleTest,
                               public ::testing::WithParamInterface<EngineCase> {
  protected:
    db::Engine engine() const override { return GetParam(); }
};

}  // namespace corvane::test
