// Start and navigation on a large library: 100,000 contracts (with three lines each) in the
// embedded engine, the real module and main window, offscreen.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QTemporaryDir>
#include <memory>
#include <stdexcept>

#include "apps/db/seed.h"
#include "data/datamodule.h"
#include "editor/fmmain.h"
#include "host/module.h"
#include "platform/db/gbk.h"
#include "platform/prompt/dialogs.h"
#include "sql/sqlite/procedures.h"
#include "state/hostrecord.h"
#include "state/mainstate.h"

using namespace corvane;
using namespace corvane::host;
using namespace corvane::state;

namespace {

constexpr int kContracts = 100000;

// Messages would stop the clock on a modal box: count them instead.
class SilentDialogs : public prompt::Dialogs {
  public:
    int shown = 0;
    void info(const QString&) override { ++shown; }
    bool confirm(const QString&) override { return ++shown, false; }
    void plain(const QString&) override { ++shown; }
    void errorReport(const QString&) override { ++shown; }
    SaveChoice askSave(const QString&) override { return ++shown, SaveChoice::Stay; }
    int execModal(QObject*) override { return ++shown, 0; }
};

struct Library {
    QTemporaryDir dir;
    Tdll_para para{};
    SilentDialogs dialogs;

    Library() {
        seed::Target t;
        t.server = QStringLiteral("sqlite:") + dir.path();
        seed::createDemo(t);
        seed::bulkFill(t, kContracts);

        HostRecord r;
        r.setText(Slot::user_code, QStringLiteral("S101"));
        r.setText(Slot::user_depart, QStringLiteral("01"));
        r.setText(Slot::server_name, t.server);
        r.setText(Slot::db_order, t.dbOrder);
        r.setText(Slot::db_order_history, t.dbOrderHistory);
        r.setText(Slot::db_pubdict, t.dbPubdict);
        r.setText(Slot::db_miskernel, t.dbMiskernel);
        // The whole company: every contract of the library is in the key list.
        r.setText(Slot::rights, QStringLiteral("****CW"));
        r.setText(Slot::scope, QStringLiteral("C"));
        r.setText(Slot::op_type, QStringLiteral("W"));
        r.setText(Slot::host_name, QStringLiteral("BENCH"));
        para = r.raw();
        const QByteArray name = gbk::encode(QStringLiteral("张伟"));
        para.user_name = countedNew(name.constData(), static_cast<std::int32_t>(name.size()));
        prompt::setDialogs(&dialogs);
    }
    ~Library() {
        prompt::setDialogs(nullptr);
        countedRelease(para.user_name);
    }
};

Library& library() {
    static Library lib;
    return lib;
}

Module& startModule() {
    Module& m = Module::ensure();
    if (!Module::onScreen()) m.dllmain(&library().para);
    if (!Module::onScreen()) throw std::runtime_error(Module::lastError());
    return m;
}

// dllmain on the large library: connections, dictionary, the key list of 100,000 rows,
// the selector filled from it, the first contract and its lines, the window shown.
void BM_Start(benchmark::State& state) {
    library();
    for (auto _ : state) {
        Module& m = startModule();
        state.PauseTiming();
        benchmark::DoNotOptimize(m.fmdata()->qrKey.recordCount());
        if (m.fmdata()->qrKey.recordCount() < kContracts) state.SkipWithError("short key list");
        m.fmMain()->close();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Start)->Unit(benchmark::kMillisecond)->Iterations(5);

// One press of "next contract": the key list moves, the selector follows, the header and
// its lines are read.
void BM_NextContract(benchmark::State& state) {
    library();
    Module& m = startModule();
    TfmMain* w = m.fmMain();
    db::Query& key = m.fmdata()->qrKey;
    for (auto _ : state) {
        if (key.recNo() == key.recordCount() - 1) w->tbfirstClick();
        w->tbnextClick();
    }
    state.counters["contract"] = key.recNo();
    if (m.fmdata()->tbA.field(QStringLiteral("orderno")).text() !=
        key.field(QStringLiteral("orderno")).text())
        state.SkipWithError("header did not follow the key list");
}
BENCHMARK(BM_NextContract)->Unit(benchmark::kMicrosecond);

// A sequence of moves across the list: to the last contract, back one, to the first, on one.
void BM_MoveSequence(benchmark::State& state) {
    library();
    TfmMain* w = startModule().fmMain();
    for (auto _ : state) {
        w->tblastClick();
        w->tbpriorClick();
        w->tbfirstClick();
        w->tbnextClick();
    }
}
BENCHMARK(BM_MoveSequence)->Unit(benchmark::kMicrosecond);

// A choice in the selector far down the list.
void BM_SelectorChoice(benchmark::State& state) {
    library();
    Module& m = startModule();
    auto* selector = m.fmMain()->findChild<QComboBox*>(QStringLiteral("vwKey"));
    int row = 0;
    for (auto _ : state) {
        row = (row + 37411) % kContracts;
        selector->setCurrentIndex(row);
    }
    if (m.fmdata()->qrKey.recNo() != row) state.SkipWithError("key list did not follow");
}
BENCHMARK(BM_SelectorChoice)->Unit(benchmark::kMicrosecond);

// Locating a contract by its number, as the search command does, and showing it.
void BM_LocateAndShow(benchmark::State& state) {
    library();
    Module& m = startModule();
    TfmMain* w = m.fmMain();
    db::Query& key = m.fmdata()->qrKey;
    const QString late =
        key.rowValue(kContracts - 10, key.fieldIndex(QStringLiteral("orderno"))).toString();
    for (auto _ : state) {
        w->prVwKeyLocate(late);
        mainState().key_list_ready = 1;
        w->vwKeyChange();
        w->tbfirstClick();
    }
}
BENCHMARK(BM_LocateAndShow)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    corvane::sqlite_procs::install();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (Module::onScreen()) Module::instance()->fmMain()->close();
    return 0;
}
