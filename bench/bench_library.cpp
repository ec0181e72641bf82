// Whether the module moves and starts at the engine's own speed, on large libraries, on
// SQLite and on PostgreSQL (the server CORVANE_TEST_PG / CORVANE_TEST_PG_USER name; skipped
// when they are not set). Every figure is a ratio measured in the same run: the real module
// and its main window (offscreen, started through host::Module) against the engine's own C
// API running the very statements the module sent for the same work, as the connections'
// statement observer saw them with their values, prepared once and bound again for every
// run, every column of every row read. The sides take turns in each iteration, so that
// drift of the machine favours none, and each comes to its timed action the same way: a
// move right after a move of its own (warm) or after a paint (painted); on PostgreSQL every
// side makes a round trip on its own connection just before, so that no server process has
// been idle longer than the other's.
//
//   navigate_{next,prior,first,last,selector}  one move on the library (10,000 contracts
//                     of 3 lines; CORVANE_BENCH_CONTRACTS for another size), against the
//                     engine and against the floor window (floor_window.h)
//   navigate_*_data   the same move of the data module alone (rules and client layer, no
//                     window): what the engine's statements are weighed against
//   start_N           dllmain to the window shown with the first contract, N contracts;
//                     the engine opens the three connections and runs every statement
//   refresh_key_list  the key list read again after a new contract
//   search_*          the search list for a condition (search_setup.h)
//   save_one_field    a one-field change of the shown contract saved
//   host_peak_rss     corvane-host started on the library: its peak resident memory
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QRegularExpression>
#include <array>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

#include "data/data_module.h"
#include "data/key_list.h"
#include "editor/fmmain.h"
#include "floor_window.h"
#include "host/startup.h"
#include "library_site.h"
#include "platform/db/gbk.h"
#include "search/fmsearch.h"
#include "search_setup.h"
#include "sql/sqlite/procedures.h"
#include "state/main_state.h"

using namespace corvane;
using namespace corvane::bench;
using host::Module;

namespace {

// The library of the move, search, refresh and save cases: 10,000 contracts unless
// CORVANE_BENCH_CONTRACTS names another size.
const int kLibrary = [] {
    const int n = qEnvironmentVariableIntValue("CORVANE_BENCH_CONTRACTS");
    return n > 0 ? n : 10000;
}();

// ---- Navigation ----

enum class Move { Next, Prior, First, Last, Selector };

// The statements of a move as the last one of its kind sent them, with the number of the
// contract it showed replaced by the one this move will show (blank padding kept).
std::vector<Sent> renumbered(std::vector<Sent> sent, const QString& from, const QString& to) {
    for (Sent& s : sent)
        for (QVariant& v : s.binds) {
            if (v.typeId() != QMetaType::QString || gbk::rtrim(v.toString()) != from) continue;
            if (v.toString() == from) {
                v = to;
                continue;
            }
            const qsizetype width = v.toString().size();
            v = to + QString(std::max<qsizetype>(0, width - to.size()), QLatin1Char(' '));
        }
    return sent;
}

// Where a move starts and where it leads in one iteration: from is reached first with a move
// of the selector (not timed), then the move of the case goes to to.
struct Leg {
    int from, to;
};

// The two conditions a move is timed under, each side of the pair under the same one:
// warm, right after a move of its own to the starting contract, back to back; and painted,
// with the window painted between that move and the timed one, as between two clicks.
enum class Condition { Warm, Painted };

// One move of each side per condition: the module (window or data module alone), the engine
// running the statements the module sent, and, for the window, the floor window.
struct MoveSides {
    std::function<void(int)> reposition;  // the module to a row by the selector (not timed)
    std::function<void(int)> doMove;      // the module's move of the case to a row
    QWidget* window = nullptr;            // the module's window: painted before engine sides
    FloorWindow* floor = nullptr;         // the floor window (window cases only)
};

// Times moves in pairs: in each iteration and condition every side first goes to leg.from
// (not timed), is painted when the condition asks for it and is then timed on its move to
// leg.to. The sides take turns in the order of their runs. Each module move is checked to
// reach its contract with the statements of the first.
void timeMoves(benchmark::State& state, const Case& c, Library& lib, DataModule& dm,
               const std::function<Leg()>& nextLeg, const MoveSides& sides) {
    db::KeyList& key = dm.qrKey;
    const int orderno = key.fieldIndex(QStringLiteral("orderno"));
    auto numberAt = [&](int row) { return gbk::rtrim(key.rowValue(row, orderno).toString()); };
    // One move first to learn its statements, after one untimed move of the same kind: a
    // page of the key list the first move reads (the last one's, say) is held from then on,
    // as it is for every timed move.
    Leg leg = nextLeg();
    sides.reposition(leg.from);
    sides.doMove(leg.to);
    sides.reposition(leg.from);
    recorder().begin();
    sides.doMove(leg.to);
    std::vector<Sent> last = recorder().end();
    QString lastShown = numberAt(leg.to);
    showStatements(c.name, last);
    auto statementsFor = [&](int row) { return renumbered(last, lastShown, numberAt(row)); };
    if (sides.floor) {
        sides.floor->move(sides.floor->valuesFor(last, leg.to));
        if (sides.floor->shownNumber() != lastShown)
            throw std::runtime_error("the floor window did not show the contract");
    }

    auto paint = [](QWidget* w) {
        QApplication::processEvents();
        if (w) w->repaint();
    };
    std::array<Pair, 2> engine, floor;  // by condition
    int turn = 0;
    bool stop = false;
    for (auto _ : state) {
        for (const Condition cond : {Condition::Warm, Condition::Painted}) {
            const bool painted = cond == Condition::Painted;
            leg = nextLeg();
            const std::vector<Sent> toFrom = statementsFor(leg.from),
                                    expected = statementsFor(leg.to);
            double module = 0, eng = 0, flo = 0;
            auto moduleSide = [&] {
                betweenActions();
                sides.reposition(leg.from);
                if (painted) paint(sides.window);
                recorder().begin();
                module = timed([&] { sides.doMove(leg.to); });
                const std::vector<Sent> sent = recorder().end();
                if (key.recNo() != leg.to)
                    stop = failed(state, "the key list did not move");
                else if (gbk::rtrim(dm.tbA.field(QStringLiteral("orderno")).text()) !=
                         numberAt(leg.to))
                    stop = failed(state, "the header did not follow the key list");
                else if (sent != expected) {
                    showStatements("expected", expected);
                    showStatements("sent", sent);
                    stop = failed(state, "the move sent other statements than the one before it");
                }
            };
            auto engineSide = [&] {
                betweenActions();
                const Replay warm = replayOf(lib, toFrom), move = replayOf(lib, expected);
                warm.run();
                if (painted) paint(sides.window);
                eng = timed([&] { move.run(); });
            };
            auto floorSide = [&] {
                betweenActions();
                const FloorWindow::Values warm = sides.floor->valuesFor(toFrom, leg.from),
                                          move = sides.floor->valuesFor(expected, leg.to);
                sides.floor->move(warm);
                if (painted) sides.floor->paint();
                flo = timed([&] { sides.floor->move(move); });
                if (sides.floor->shownNumber() != numberAt(leg.to))
                    stop = failed(state, "the floor window did not follow");
            };
            std::vector<std::function<void()>> order = {moduleSide, engineSide};
            if (sides.floor) order.push_back(floorSide);
            std::rotate(order.begin(), order.begin() + turn % order.size(), order.end());
            if ((turn / order.size()) % 2) std::reverse(order.begin(), order.end());
            ++turn;
            for (auto& side : order)
                if (!stop) side();
            if (stop) break;
            engine[painted].add(state, module, eng);
            if (sides.floor) floor[painted].add(state, module, flo);
        }
        if (stop) break;
    }
    betweenActions();
    state.counters["statements"] = double(last.size());
    for (const Condition cond : {Condition::Warm, Condition::Painted}) {
        const bool painted = cond == Condition::Painted;
        const char* name = painted ? "painted" : "warm";
        engine[painted].report(state, c, false, name);
        if (sides.floor) floor[painted].report(state, c, false, name, "floor");
    }
}

// The key list's entries as the selector shows them (the floor window's selector).
QStringList keyEntries(const db::KeyList& key) {
    QStringList entries;
    const int list = key.fieldIndex(QStringLiteral("orderno_list"));
    for (int row = 0; row < key.recordCount(); ++row) entries << key.rowValue(row, list).toString();
    return entries;
}

// The legs of a kind of move over the key list: from a row far from the last one, never the
// first or the last, to the row the move leads to. The rows a leg starts from or moves to
// between are bulk contracts (three lines, unsigned), so that every move sends the same
// statements; the demo's own contracts differ (lines, signatures) and are left out.
std::function<Leg()> legsOf(Move move, const db::KeyList& key) {
    const int rows = key.recordCount(), orderno = key.fieldIndex(QStringLiteral("orderno"));
    auto bulk = [&key, orderno](int row) {
        const QString n = gbk::rtrim(key.rowValue(row, orderno).toString());
        return n.size() == 14 && n.mid(5, 3) == QLatin1String("E24");
    };
    return [move, rows, bulk, far = rows / 3]() mutable -> Leg {
        for (;;) {
            far = 1 + (far + 37411) % (rows - 2);
            Leg leg{far, -1};
            switch (move) {
                case Move::Next:
                    leg.to = far + 1;
                    break;
                case Move::Prior:
                    leg.to = far - 1;
                    break;
                case Move::First:
                    leg.to = 0;
                    break;
                case Move::Last:
                    leg.to = rows - 1;
                    break;
                case Move::Selector:
                    leg.to = 1 + (far + rows / 2) % (rows - 2);
                    break;
            }
            const bool fixedEnd = move == Move::First || move == Move::Last;
            if (bulk(leg.from) && (fixedEnd || bulk(leg.to))) return leg;
        }
    };
}

void BM_Navigate(benchmark::State& state, const Case& c, Move move) {
    guarded(state, [&] {
        Library& lib = library(c.postgres, kLibrary);
        Module& m = showLibrary(lib);
        TfmMain* w = m.fmMain();
        db::KeyList& key = m.fmdata()->qrKey;
        auto* selector = w->findChild<QComboBox*>(QStringLiteral("vwKey"));
        MoveSides sides;
        sides.window = w;
        sides.reposition = [&](int row) { selector->setCurrentIndex(row); };
        sides.doMove = [&](int target) {
            switch (move) {
                case Move::Next:
                    return w->tbnextClick();
                case Move::Prior:
                    return w->tbpriorClick();
                case Move::First:
                    return w->tbfirstClick();
                case Move::Last:
                    return w->tblastClick();
                case Move::Selector:
                    return selector->setCurrentIndex(target);
            }
        };
        // The floor window learns its two statements from a move of the module.
        recorder().begin();
        selector->setCurrentIndex(key.recNo() == 1 ? 2 : 1);
        const std::vector<Sent> sample = recorder().end();
        FloorWindow floor(lib.engine(0), sample, keyEntries(key));
        sides.floor = &floor;
        timeMoves(state, c, lib, *m.fmdata(), legsOf(move, key), sides);
    });
}

// The same moves without the window: the data module's rules and the client layer only (the
// key list moves, the header and its lines are read, the after-scroll rules run). A second
// data module, opened on the library the way the start opens the module's own, so no
// control of the window takes part.
struct DataSide {
    DataModule dm;
    Library* lib = nullptr;
};

DataModule& dataSide(Library& lib) {
    static std::unique_ptr<DataSide> side;
    if (!side || side->lib != &lib) {
        side = std::make_unique<DataSide>();
        side->lib = &lib;
        host::openLibrary(side->dm);
    }
    return side->dm;
}

void BM_NavigateData(benchmark::State& state, const Case& c, Move move) {
    guarded(state, [&] {
        Library& lib = library(c.postgres, kLibrary);
        Module& m = showLibrary(lib);  // the host record and run state of this library
        DataModule& dm = dataSide(lib);
        recorder().install(dm);
        db::KeyList& key = dm.qrKey;
        MoveSides sides;
        sides.window = m.fmMain();
        sides.reposition = [&](int row) {
            key.moveTo(row);
            dm.showKeyListContract();
        };
        // What the window's commands ask of the data module for a move.
        sides.doMove = [&](int target) {
            if (!dm.saveOrDiscardGuard()) return;
            switch (move) {
                case Move::Next:
                    key.next();
                    break;
                case Move::Prior:
                    key.prior();
                    break;
                case Move::First:
                    key.first();
                    break;
                case Move::Last:
                    key.last();
                    break;
                case Move::Selector:
                    key.moveTo(target);
                    break;
            }
            dm.showKeyListContract();
        };
        // The key list's moves show their contract, as after a start.
        dm.showContract(gbk::rtrim(key.value(QStringLiteral("orderno")).toString()));
        timeMoves(state, c, lib, dm, legsOf(move, key), sides);
        recorder().install(*Module::instance()->fmdata());
    });
}

// ---- Start ----

void BM_Start(benchmark::State& state, const Case& c, int contracts) {
    guarded(state, [&] {
        Library& lib = library(c.postgres, contracts);
        Pair pair;
        timeStarts(state, c, lib, contracts, pair);
        pair.report(state, c, true);
        if (pair.n() > 0) {
            char line[160];
            std::snprintf(line, sizeof line,
                          "%s: per 1,000 contracts module %.2f ms, engine %.2f ms", c.name.c_str(),
                          Pair::median(pair.module) * 1e6 / contracts,
                          Pair::median(pair.engine) * 1e6 / contracts);
            addNote(line);
        }
    });
}

// ---- The key list after a new contract ----

void BM_RefreshKeyList(benchmark::State& state, const Case& c) {
    guarded(state, [&] {
        Library& lib = library(c.postgres, kLibrary);
        Module& m = showLibrary(lib);
        DataModule& dm = *m.fmdata();
        if (lib.newContract.isEmpty()) {
            // Another workstation's new contract: the list on screen does not have it yet.
            seed::bulkFill(lib.target, 1);
            RawValue no = lib.engine(0).firstRow(
                lib.engine(0).prepare(
                    QStringLiteral("select max(orderno) from ordera where orderno like :p")),
                {rawValue(QStringLiteral("PS101E24%"))})[0];
            lib.newContract = gbk::rtrim(QString::fromStdString(no.s));
        }
        // Once to show the new contract: after that each refresh lists it again only.
        dm.prRefreshKeyList(lib.newContract);
        recorder().begin();
        dm.prRefreshKeyList(lib.newContract);
        std::vector<Sent> last = recorder().end();
        showStatements(c.name, last);
        const Replay replay = replayOf(lib, last);
        // The module's own connection, for the round trip before its side.
        const std::unique_ptr<RawDb> moduleConn = RawDb::attach(dm.dbOrd.database());

        Pair pair;
        for (auto _ : state) {
            const bool engineFirst = pair.engineFirst();
            double engine = 0;
            if (engineFirst) engine = (wake(lib.engine(0)), timed([&] { replay.run(); }));
            recorder().begin();
            wake(*moduleConn);
            const double module = timed([&] { dm.prRefreshKeyList(lib.newContract); });
            const std::vector<Sent> sent = recorder().end();
            betweenActions();
            if (sent != last && failed(state, "the refresh sent other statements")) break;
            if (gbk::rtrim(dm.qrKey.value(QStringLiteral("orderno")).toString()) !=
                    lib.newContract &&
                failed(state, "the key list is not on the new contract"))
                break;
            if (!engineFirst) engine = (wake(lib.engine(0)), timed([&] { replay.run(); }));
            pair.add(state, module, engine);
        }
        state.counters["key_rows"] = dm.qrKey.recordCount();
        pair.report(state, c, true);
    });
}

// ---- The contract search ----

// The search dialog's list for one kind of condition, as its button makes it, against the
// engine running the statement the button sent and fetching every row.
void BM_Search(benchmark::State& state, const Case& c, Search kind) {
    guarded(state, [&] {
        Library& lib = library(c.postgres, kLibrary);
        Module& m = showLibrary(lib);
        TfmSearch* form = m.fmSearch();
        setSearchCondition(*form, kind);
        DataModule& dm = *m.fmdata();
        recorder().begin();
        form->Button1Click();
        const std::vector<Sent> last = recorder().end();
        showStatements(c.name, last);
        const Replay replay = replayOf(lib, last);
        const int rows = dm.qrOrderList.recordCount();
        const std::unique_ptr<RawDb> moduleConn = RawDb::attach(dm.dbOrd.database());

        Pair pair;
        for (auto _ : state) {
            const bool engineFirst = pair.engineFirst();
            double engine = 0;
            if (engineFirst) engine = (wake(lib.engine(0)), timed([&] { replay.run(); }));
            recorder().begin();
            wake(*moduleConn);
            const double module = timed([&] { form->Button1Click(); });
            const std::vector<Sent> sent = recorder().end();
            betweenActions();
            if (sent != last && failed(state, "the search sent other statements")) break;
            if (dm.qrOrderList.recordCount() != rows && failed(state, "another list")) break;
            if (!engineFirst) engine = (wake(lib.engine(0)), timed([&] { replay.run(); }));
            pair.add(state, module, engine);
        }
        state.counters["rows"] = rows;
        pair.report(state, c, true);
    });
}

// ---- Saving a one-field change ----

// The engine's side of a save: the statements the save sent, run on another contract of the
// same salesman so that the module's row stays as it read it. Those prepared with '?' markers
// are bound as the client layer binds them: the columns set, then every comparable column as
// stored. The columns set take the values given, so each run is a real change (SQLite writes
// nothing for an update that leaves a row as it was).
class EngineSave {
  public:
    EngineSave(Library& lib, DataModule& dm, const QString& number) : lib_(lib) {
        db::Backend& be = dm.dbOrd.backend();
        be_ = &be;
        columns_ = dm.dbOrd.columns(QStringLiteral("dbo.ordera"));
        QStringList select;
        for (const db::ColumnInfo& c : columns_) select << be.selectColumn(c);
        RawDb& db = lib.engine(0);
        read_ = db.prepare(
            QStringLiteral("select %1 from %2 where orderno = :no")
                .arg(select.join(QLatin1Char(',')), be.tableRef(QStringLiteral("dbo.ordera"))));
        key_ = db.values(read_, {{QStringLiteral("no"), be.toDb(columns_.at(0), number)}});
    }

    // The save's statements with their values for the row as stored now (not timed).
    Replay prepare(const std::vector<Sent>& sent, const QVariantMap& changes) {
        const std::vector<RawValue> stored = lib_.engine(0).firstRow(read_, key_);
        if (stored.size() != size_t(columns_.size())) throw std::runtime_error("no stored row");
        static const QRegularExpression setColumn(QStringLiteral(R"re("?(\w+)"?\s*=\s*\?)re"));
        Replay r;
        for (const Sent& s : sent) {
            RawDb& db = lib_.engine(s.conn);
            const int stmt = db.prepare(s.sql);
            if (!db.positional(stmt)) {
                r.steps.push_back({&db, stmt, db.values(stmt, s.binds)});
                continue;
            }
            if (s.conn != 0 || !s.sql.contains(QLatin1String(" ordera ")))
                throw std::runtime_error("a save of more than the header: " + s.sql.toStdString());
            std::vector<RawValue> values;
            const QString sets = s.sql.section(QStringLiteral(" where "), 0, 0);
            for (auto it = setColumn.globalMatch(sets); it.hasNext();) {
                const int col = columnIndex(it.next().captured(1));
                const QString name = columns_.at(col).name;
                values.push_back(changes.contains(name)
                                     ? rawValue(be_->toDb(columns_.at(col), changes[name]))
                                     : stored.at(col));
            }
            for (int col = 0; col < columns_.size(); ++col)
                if (be_->comparable(columns_.at(col))) values.push_back(stored.at(col));
            r.steps.push_back({&db, stmt, values});
        }
        return r;
    }

    // Runs a save's statements in one writing transaction, as the client layer does.
    void run(const Replay& r) {
        RawDb& db = lib_.engine(0);
        db.exec(db.begin());
        for (const Replay::Step& s : r.steps)
            if (s.db->run(s.stmt, s.values) != 1)
                throw std::runtime_error("the engine's statement found no row");
        db.exec("COMMIT");
    }

  private:
    int columnIndex(const QString& name) const {
        for (int i = 0; i < columns_.size(); ++i)
            if (columns_.at(i).name.compare(name, Qt::CaseInsensitive) == 0) return i;
        throw std::runtime_error("no column " + name.toStdString());
    }
    Library& lib_;
    db::Backend* be_ = nullptr;
    QList<db::ColumnInfo> columns_;
    int read_ = -1;
    std::vector<RawValue> key_;
};

// The first two of S101's bulk contracts in the key list: the module's and the engine's.
std::pair<int, int> twoOwnContracts(const db::KeyList& key) {
    const QString own = QStringLiteral("PS101E24");
    const int first = findKeyPrefix(key, own), field = key.fieldIndex(QStringLiteral("orderno"));
    for (int row = first + 1; first >= 0 && row < key.recordCount(); ++row)
        if (key.rowValue(row, field).toString().startsWith(own)) return {first, row};
    throw std::runtime_error("no two contracts of S101 in the key list");
}

void BM_SaveOneField(benchmark::State& state, const Case& c) {
    guarded(state, [&] {
        Library& lib = library(c.postgres, kLibrary);
        Module& m = showLibrary(lib);
        DataModule& dm = *m.fmdata();
        const auto [mine, theirs] = twoOwnContracts(dm.qrKey);
        const int orderno = dm.qrKey.fieldIndex(QStringLiteral("orderno"));
        m.fmMain()->findChild<QComboBox*>(QStringLiteral("vwKey"))->setCurrentIndex(mine);
        const QString number = gbk::rtrim(dm.qrKey.rowValue(mine, orderno).toString());
        if (gbk::rtrim(dm.tbA.field(QStringLiteral("orderno")).text()) != number ||
            !state::mainState().input_enabled)
            throw std::runtime_error("S101's contract is not open to input");
        EngineSave engineSave(lib, dm, dm.qrKey.rowValue(theirs, orderno).toString());
        const QString field = QStringLiteral("fax");
        int serial = 0;
        auto fax = [&](char side) {
            return QStringLiteral("0574-%1%2").arg(side).arg(serial, 7, 10, QLatin1Char('0'));
        };
        auto edit = [&] {
            dm.tbA.edit();
            dm.tbA.setValue(field, fax('8'));
        };
        // Once to learn the statements of a save.
        edit();
        recorder().begin();
        dm.saveContract();
        std::vector<Sent> last = recorder().end();
        showStatements(c.name, last);
        const std::unique_ptr<RawDb> moduleConn = RawDb::attach(dm.dbOrd.database());

        Pair pair;
        for (auto _ : state) {
            ++serial;
            const bool engineFirst = pair.engineFirst();
            const Replay engineRun = engineSave.prepare(last, {{field, fax('9')}});
            double engine = 0;
            if (engineFirst)
                engine = (wake(lib.engine(0)), timed([&] { engineSave.run(engineRun); }));
            edit();
            recorder().begin();
            wake(*moduleConn);
            const double module = timed([&] { dm.saveContract(); });
            const std::vector<Sent> sent = recorder().end();
            betweenActions();
            if (dm.hasUnsavedChanges() && failed(state, "the save left changes")) break;
            if (sent != last && failed(state, "the save sent other statements")) break;
            if (!engineFirst)
                engine = (wake(lib.engine(0)), timed([&] { engineSave.run(engineRun); }));
            pair.add(state, module, engine);
        }
        state.counters["statements"] = double(last.size());
        pair.report(state, c, false);
    });
}

// ---- The host's memory ----

void BM_HostPeakRss(benchmark::State& state, const Case& c) {
    guarded(state, [&] {
        Library& lib = library(c.postgres, kLibrary);
        closeModule();  // the library's files and sessions to the child alone
        long kib = 0;
        for (auto _ : state) {
            const double t = timed([&] { kib = hostPeakRss(lib); });
            state.SetIterationTime(t);
        }
        state.counters["peak_rss_MiB"] = kib / 1024.0;
        // The key list's own share of that memory, against the bytes of its text.
        const db::KeyList& key = showLibrary(lib).fmdata()->qrKey;
        const double held = double(key.heldBytes()), text = double(key.textBytes());
        state.counters["key_rows"] = key.recordCount();
        state.counters["key_held_MiB"] = held / (1024.0 * 1024.0);
        state.counters["key_held_per_text"] = text > 0 ? held / text : 0;
        char line[160];
        std::snprintf(line, sizeof line,
                      ": peak RSS %lld MiB; key list %d rows, %.1f MiB held for %.1f MiB of text "
                      "(%.2fx)",
                      static_cast<long long>(kib / 1024), key.recordCount(),
                      held / (1024.0 * 1024.0), text / (1024.0 * 1024.0),
                      text > 0 ? held / text : 0.0);
        addNote(c.name + line);
    });
}

// ---- The run ----

void registerCases(bool postgres) {
    auto add = [&](const std::string& name, auto fn, auto... args) {
        return registerCase(postgres, name, fn, args...);
    };
    add("start_10000", BM_Start, 10000)->Iterations(10);
    const std::pair<const char*, Move> moves[] = {{"navigate_next", Move::Next},
                                                  {"navigate_prior", Move::Prior},
                                                  {"navigate_first", Move::First},
                                                  {"navigate_last", Move::Last},
                                                  {"navigate_selector", Move::Selector}};
    for (const auto& [name, move] : moves)
        add(name, BM_Navigate, move)->Iterations(200)->Unit(benchmark::kMicrosecond);
    for (const auto& [name, move] : moves)
        add(std::string(name) + "_data", BM_NavigateData, move)
            ->Iterations(200)
            ->Unit(benchmark::kMicrosecond);
    add("refresh_key_list", BM_RefreshKeyList)->Iterations(20);
    const std::pair<const char*, Search> searches[] = {
        {"search_month", Search::Month},
        {"search_export_number", Search::ExportNumber},
        {"search_supplier", Search::Supplier},
        {"search_no_condition", Search::NoCondition}};
    for (const auto& [name, kind] : searches) add(name, BM_Search, kind)->Iterations(10);
    add("save_one_field", BM_SaveOneField)->Iterations(400)->Unit(benchmark::kMicrosecond);
    add("host_peak_rss", BM_HostPeakRss)->Iterations(1);
    add("start_100000", BM_Start, 100000)->Iterations(8);
    add("start_300000", BM_Start, 300000)->Iterations(4);
}

}  // namespace

int main(int argc, char** argv) {
    return runLibraryBenchmarks(argc, argv, registerCases, [] {});
}
