// A workstation for the approval load and crash tests: one user signing, applying or
// amending through the approval rules and the data module, in a process of its own.
//
//   corvane_approval_worker MODE SERVER USER DBORDER DBHISTORY DBPUBDICT DBKERNEL HOST ROLE ...
//     ROLE: manager (M001), general (G001), chairman (C001), checker (F001), author (S101,
//     applies with random ticks), amender (S101, amends a locked contract, else applies),
//     saver (S101, changes an open contract as the window lets him: a line added or its
//     price changed and the notes, then saves; a failed save is given up).
//   ... kill CONTRACT
//     Shows the contract, prints "ready", waits for a line on stdin, prints "begin", signs
//     with the password 8888 and prints "done". The test kills it in between.
//   ... reserve
//     Starts a new contract (which draws and reserves a number), prints "reserved NUMBER",
//     waits for a line on stdin, abandons the contract (giving the number back) and prints
//     "released".
//   ... load SEED SECONDS CONTRACT...
//     Acts on contracts chosen by the seeded generator until SECONDS have passed; prints
//     "actions N" at the end.
// Every message the user would see is printed at once as "msg KIND TEXT" (CR and LF as
// \r and \n).
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>
#include <cstdio>
#include <iostream>
#include <random>
#include <string>

#include "../support/sign_on.h"
#include "approval/approval.h"
#include "data/data_module.h"
#include "host/startup.h"
#include "platform/db/errors.h"
#include "platform/db/gbk.h"
#include "platform/prompt/dialogs.h"
#include "sql/sqlite/procedures.h"
#include "state/host_record.h"
#include "state/main_state.h"

using namespace corvane;

namespace {

void say(const QString& line) {
    std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), stdout);
    std::fflush(stdout);
}

// Messages printed as they come; every question answered OK.
class PrintedDialogs : public prompt::Dialogs {
  public:
    void info(const QString& text) override { print("info", text); }
    bool confirm(const QString& question) override {
        print("confirm", question);
        return true;
    }
    void plain(const QString& text) override { print("plain", text); }
    void errorReport(const QString& message) override { print("error", message); }
    SaveChoice askSave(const QString& question) override {
        print("save", question);
        return SaveChoice::Stay;
    }
    int execModal(QObject*) override {
        print("modal", QString());
        return 0;
    }

  private:
    static void print(const char* kind, QString text) {
        text.replace(QLatin1Char('\r'), QLatin1String("\\r"))
            .replace(QLatin1Char('\n'), QLatin1String("\\n"));
        say(QStringLiteral("msg %1 %2").arg(QLatin1String(kind), text));
    }
};

// The dialogs of the approval commands answered at once: the signature password 8888, the
// ticks the generator draws.
class AnsweringView : public approval::ApprovalView {
  public:
    approval::Approval* approval = nullptr;
    std::mt19937* pick = nullptr;
    std::optional<QString> execSign(const QStringList&) override {
        const QString typed = QStringLiteral("8888");
        if (!approval->passwordAccepted(typed)) return std::nullopt;
        return typed;
    }
    void clearSignPassword() override {}
    std::optional<approval::ApplyChoice> execApply(const approval::ApplyCaptions&,
                                                   const QStringList&) override {
        const unsigned ticks = (*pick)() % 8;
        return approval::ApplyChoice{bool(ticks & 1), bool(ticks & 2), bool(ticks & 4)};
    }
};

class KeyView : public ContractView {
  public:
    void setSignatureWarning(const SignatureWarning&) override {}
    void prset_input_readonly(bool lock) override { state::mainState().input_enabled = !lock; }
    void setCaption(Caption, const QString&) override {}
};

test::SignOn signOnFor(const QString& role, const QString& host) {
    test::SignOn s;
    s.hostName = host;
    s.scope = QStringLiteral("C");
    if (role == QLatin1String("manager")) {
        s = test::manager();
        s.hostName = host;
    } else if (role == QLatin1String("general")) {
        s.user = QStringLiteral("G001");
        s.userName = QStringLiteral("黄磊");
        s.rights = QStringLiteral("****CW****CN****GM");
    } else if (role == QLatin1String("chairman")) {
        s.user = QStringLiteral("C001");
        s.userName = QStringLiteral("周强");
        s.rights = QStringLiteral("****CW****CN****GM**GMGM");
    } else if (role == QLatin1String("checker")) {
        s.user = QStringLiteral("F001");
        s.userName = QStringLiteral("赵敏");
        s.rights = QStringLiteral("****CW****CH");
    } else {
        s = test::salesman();
        s.hostName = host;
    }
    return s;
}

// What a user at the window does with an open contract: types, then saves; what the save
// throws is shown as the window shows it, and a failed save is given up.
void saveAChange(DataModule& dm, std::mt19937& pick) {
    if (!state::mainState().input_enabled) return;
    const unsigned n = pick();
    const bool saved = [&] {
        try {
            if (dm.TbB.isEmpty() || n % 3 == 0) {
                dm.TbB.insert();
                dm.TbB.setValue(QStringLiteral("goodno"), QStringLiteral("SAVE%1").arg(n % 1000));
                dm.TbB.setValue(QStringLiteral("quantity"), 10 + int(n % 90));
                dm.TbB.setValue(QStringLiteral("price"), 1 + int(n % 50));
            } else {
                dm.TbB.first();
                dm.TbB.edit();
                dm.TbB.setValue(QStringLiteral("price"),
                                dm.TbB.value(QStringLiteral("price")).toDouble() + 1);
            }
            dm.tbBQuantityChange(QStringLiteral("price"));
            dm.TbB.post();
            dm.tbA.edit();
            dm.tbA.setValue(QStringLiteral("comments"), QStringLiteral("改%1").arg(n % 100));
            dm.saveContract();
            return true;
        } catch (const db::AbortError&) {
            return false;
        } catch (const db::DbError& e) {
            prompt::dialogs().errorReport(e.message());
            return false;
        }
    }();
    if (!saved) dm.abandonContract();
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() < 9) {
        say(QStringLiteral("usage: kill|reserve|load SERVER USER DBS... HOST ROLE ..."));
        return 64;
    }
    sqlite_procs::install();
    PrintedDialogs printed;
    prompt::setDialogs(&printed);

    seed::Target target;
    target.server = args.at(1);
    target.user = args.at(2);
    target.dbOrder = args.at(3);
    target.dbOrderHistory = args.at(4);
    target.dbPubdict = args.at(5);
    target.dbMiskernel = args.at(6);
    const QString role = args.at(8);
    {
        const test::HostPara para(signOnFor(role, args.at(7)), target);
        state::hostRecord() = state::HostRecord(para.p);
    }
    state::prInitialglobalVar();

    DataModule dm;
    KeyView view;
    std::mt19937 pick(0);
    AnsweringView dialogs;
    approval::Approval approval(dm, dialogs);
    dialogs.approval = &approval;
    dialogs.pick = &pick;
    auto show = [&](const QString& orderno) {
        dm.prRefreshKeyList(orderno);
        // Read again even when it was shown already: the user looks at it as it is now.
        dm.tbA.refresh();
        dm.tbAAfterScroll();
        return gbk::rtrim(dm.tbA.value(QStringLiteral("orderno")).toString()) == orderno;
    };
    try {
        dm.setView(&view);
        host::openLibrary(dm);

        if (args.at(0) == QLatin1String("kill") && args.size() >= 10) {
            if (!show(args.at(9))) {
                say(QStringLiteral("error contract not shown"));
                return 2;
            }
            say(QStringLiteral("ready"));
            std::string go;
            std::getline(std::cin, go);
            say(QStringLiteral("begin"));
            approval.sp_signClick();
            say(QStringLiteral("done"));
            return 0;
        }
        if (args.at(0) == QLatin1String("reserve")) {
            dm.tbA.insert();
            say(QStringLiteral("reserved ") + dm.pending_orderno);
            std::string go;
            std::getline(std::cin, go);
            dm.abandonContract();
            say(QStringLiteral("released"));
            return 0;
        }
        if (args.at(0) == QLatin1String("load") && args.size() >= 12) {
            pick.seed(args.at(9).toUInt());
            const qint64 limit = args.at(10).toLongLong() * 1000;
            const QStringList contracts = args.mid(11);
            QElapsedTimer clock;
            clock.start();
            int actions = 0;
            while (clock.elapsed() < limit) {
                const QString orderno = contracts.at(int(pick() % contracts.size()));
                if (!show(orderno)) {
                    say(QStringLiteral("error contract not shown ") + orderno);
                    return 2;
                }
                if (role == QLatin1String("author"))
                    approval.spApplyClick();
                else if (role == QLatin1String("saver"))
                    saveAChange(dm, pick);
                else if (role == QLatin1String("amender"))
                    state::mainState().input_enabled ? approval.spApplyClick()
                                                     : approval.spUpdateClick();
                else
                    approval.sp_signClick();
                ++actions;
            }
            say(QStringLiteral("actions %1").arg(actions));
            return 0;
        }
    } catch (const db::DbError& e) {
        say(QStringLiteral("error ") + e.message() + QStringLiteral(" | ") + e.detail());
        return 2;
    } catch (const db::AbortError&) {
        say(QStringLiteral("error refused"));
        return 2;
    }
    say(QStringLiteral("usage: kill|load ..."));
    return 64;
}
