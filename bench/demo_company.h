#pragma once
#include <QString>
#include <QTemporaryDir>
#include <memory>

#include "apps/db/seed.h"
#include "data/data_module.h"
#include "raw_engine.h"

namespace corvane::bench {

// A demo company on one engine for a benchmark that fills its library first and then shows
// one contract in the data module (signed on as the whole company, input enabled), with the
// engine's C API on the module's own connection. At the end the engine's statements go
// first, then the connections, then the databases.
struct DemoCompany {
    QTemporaryDir dir;
    seed::Target target;
    bool postgres;
    DataModule dm;
    std::unique_ptr<RawDb> engine;  // on the module's own connection, once shown

    explicit DemoCompany(bool pg);
    ~DemoCompany();
    DemoCompany(const DemoCompany&) = delete;
    DemoCompany& operator=(const DemoCompany&) = delete;

    // Starts the module on the filled library and shows the contract numbered orderno.
    void show(const QString& orderno);
};

}  // namespace corvane::bench
