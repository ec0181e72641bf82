#pragma once
#include <gtest/gtest.h>

#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>
#include <memory>

#include "data/contract_view.h"
#include "data/data_module.h"
#include "demo_db.h"
#include "sign_on.h"
#include "strict_dialogs.h"

namespace corvane::test {

// A view that records what the rules show instead of showing it. Its lock sets the run
// state's input flag, as the main window's does.
class RecordingView : public ContractView, public LineView, public HeaderEditView {
  public:
    QMap<Caption, QString> captions;
    QList<bool> locks;
    QString priceCaption;
    bool bottom = true;  // "添加到最后" chosen, as at start
    bool keyEditable = false;
    int headerShownForNumber = 0;
    int contractPageShown = 0;

    void prset_input_readonly(bool lock) override;
    void setCaption(Caption caption, const QString& text) override { captions[caption] = text; }
    void setSignatureWarning(const SignatureWarning& w) override { signatureWarning = w; }
    SignatureWarning signatureWarning;
    void setPriceCaption(const QString& text) override { priceCaption = text; }
    bool addAtBottom() const override { return bottom; }
    void showHeaderForNumber() override { ++headerShownForNumber; }
    void setKeyEditable(bool editable) override { keyEditable = editable; }
    void showContractPage() override { ++contractPageShown; }
};

// The data module's rules without any window: a data module of the test's own on the demo
// company of the suite's engine, strict scripted dialogs, and a recording view the test
// hands to the data module when the rules should show something (dm.setView(&view)). Set-up
// signs on with the default SignOn and starts a fresh run state; every module-wide state is
// reset before and after each test.
class DataRulesTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
    virtual db::Engine engine() const { return db::Engine::Sqlite; }

    // Makes s the host record of the run.
    void signOn(const SignOn& s);
    // The library's start, as the module runs it (host::openLibrary).
    void open();
    // Runs a statement on one of the demo's databases behind the data module's back.
    void sql(const QString& dbName, const QString& statement);

    DemoDb& demo() { return *demo_; }

    StrictDialogs dialogs;
    RecordingView view;  // before dm, which may still call it while it goes
    DataModule dm;

  private:
    std::unique_ptr<DemoDb> demo_;
};

// The rules on each engine of the suite's parameter.
class DataRulesOnEngines : public DataRulesTest, public ::testing::WithParamInterface<EngineCase> {
  protected:
    db::Engine engine() const override { return GetParam(); }
};

// S101 writing his own contracts on each engine: the data module shows through the recording
// view, whose number field follows the header as the window's does.
class ContractWritingOnEngines : public DataRulesOnEngines {
  protected:
    void SetUp() override;
    // Runs a statement on the contract database behind the data module's back.
    void exec(const QString& statement, const QVariantList& binds = {});
    // The first value a statement on the contract database returns.
    QVariant scalar(const QString& statement, const QVariantList& binds = {});
};

// Closes a data module's three connections.
void closeConnections(DataModule& dm);

}  // namespace corvane::test
