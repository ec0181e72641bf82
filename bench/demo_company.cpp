/*
 * Builds the demo company in the constructor and shows one contract on demand. The engine attaches
 * to the database of dm.dbOrd, so it has to be reset before that connection closes.
 */
#include "demo_company.h"

#include "bench_support.h"
#include "host/startup.h"
#include "state/main_state.h"

namespace corvane::bench {

DemoCompany::DemoCompany(bool pg) : postgres(pg) {
    target = createDemo(dir, postgres);
}

DemoCompany::~DemoCompany() {
    engine.reset();
    dm.dbOrd.close();
    dm.dbOrdPub.close();
    dropDemo(target, postgres);
}

void DemoCompany::show(const QString& orderno) {
    signOnWholeCompany(target);
    host::openLibrary(dm);
    dm.tbA.setRange({orderno}, {orderno});
    dm.tbA.applyRange();
    dm.tbAAfterScroll();
    state::mainState().input_enabled = true;
    engine = RawDb::attach(dm.dbOrd.database());
}

}  // namespace corvane::bench
