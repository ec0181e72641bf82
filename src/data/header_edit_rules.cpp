// The header's editing rules: a new contract with its number drawn and reserved, the export
// contract's defaults, the totals and the finance check at save, and the one transaction that
// carries lines and header to the server; abandon and delete.
#include <QtMath>

#include "data/contract_versions.h"
#include "data/data_module.h"
#include "data/finance_check.h"
#include "data/totals.h"
#include "platform/db/errors.h"
#include "platform/db/gbk.h"
#include "platform/db/statements.h"
#include "platform/prompt/dialogs.h"
#include "state/host_record.h"
#include "state/main_state.h"

namespace corvane {

namespace {

QString text(db::Dataset& ds, const char* column) {
    return ds.field(QLatin1String(column)).text();
}

}  // namespace

void DataModule::registerHeaderEditRules() {
    tbA.beforeInsert = [this](db::Dataset&) { tbABeforeInsert(); };
    tbA.onNewRecord = [this](db::Dataset&) { tbANewRecord(); };
    tbA.afterInsert = [this](db::Dataset&) {
        if (editView_) editView_->showContractPage();
    };
    tbA.beforeEdit = [this](db::Dataset&) {
        requireInputEnabled();
        TbB.readIfBehindMaster();  // the save totals the lines it holds
    };
    tbA.beforePost = [this](db::Dataset&) { tbABeforePost(); };
    tbA.afterPost = [this](db::Dataset&) { tbAAfterPost(); };
    tbA.afterCancel = [this](db::Dataset&) { tbAAfterCancel(); };
    tbA.beforeDelete = [this](db::Dataset&) { tbABeforeDelete(); };
    tbA.afterDelete = [this](db::Dataset&) { tbAAfterDelete(); };
    tbA.onFieldChange = [this](db::Dataset&, const db::Field& f) {
        if (f.name().compare(QLatin1String("numc"), Qt::CaseInsensitive) == 0) tbAnumcChange();
    };
}

void DataModule::setKeyEditable(bool editable) {
    keyEditable_ = editable;
    if (editView_) editView_->setKeyEditable(editable);
}

QDateTime DataModule::fcServerNow() {
    const QVariant v = dbOrd.selectValue(dbOrd.statement(db::stmt::serverNow));
    if (!v.isValid()) throw db::DbError(QStringLiteral("服务器没有返回时间"));
    if (v.metaType().id() == QMetaType::QDateTime) return v.toDateTime();
    return QDateTime::fromString(v.toString(), Qt::ISODateWithMs);
}

void DataModule::tbABeforeInsert() {
    if (tbA.editing()) {
        if (!prompt::dialogs().confirm(QStringLiteral("要保存已有的操作吗？")))
            throw db::AbortError();
        tbA.post();
    }
    db::StoredProc proc(&dbOrd, db::stmt::get_next_orderno_n);
    proc.setParam(QStringLiteral("@user_code"), state::hostRecord().scope_code());
    proc.setParam(QStringLiteral("@head"), QStringLiteral("P"));
    // The reservation names the workstation, the first part of the connection's host tag (a
    // server reads it from the session itself).
    proc.setParam(QStringLiteral("@host"),
                  dbOrd.param(QStringLiteral("HOST NAME")).section(QLatin1Char(','), 0, 0));
    proc.execProc();
    pending_orderno = gbk::rtrim(proc.output(QStringLiteral("@out_orderno")).toString());
    state::mainState().new_contract_pending = 1;
}

void DataModule::tbANewRecord() {
    const state::HostRecord& r = state::hostRecord();
    setKeyEditable(true);
    tbA.setValue(QStringLiteral("orderno"), pending_orderno);
    tbA.setValue(QStringLiteral("inputdate"), fcServerNow());
    tbA.setValue(QStringLiteral("backup_n"), QStringLiteral(" "));
    tbA.setValue(QStringLiteral("saler"), r.scope_code());
    tbA.setValue(QStringLiteral("depart"), r.saler_depart());
    tbA.setValue(QStringLiteral("inputer"), r.user_code());
    tbA.setValue(QStringLiteral("complete"), QStringLiteral("0"));
}

void DataModule::prReadSourceMaster() {
    QrS_Master.close();
    QrS_Master.setParam(QStringLiteral("numc"), tbA.value(QStringLiteral("numc")));
    QrS_Master.open();
    if (QrS_Master.isEmpty()) return;
    tbA.setValue(QStringLiteral("trade_method"), QrS_Master.value(QStringLiteral("trade_method")));
    tbA.setValue(QStringLiteral("telephone"), QrS_Master.value(QStringLiteral("tel")));
    tbA.setValue(QStringLiteral("fax"), QrS_Master.value(QStringLiteral("fax")));
    tbA.setValue(QStringLiteral("IsDrawback"), QrS_Master.value(QStringLiteral("isdrawback")));
}

void DataModule::tbAnumcChange() {
    prReadSourceMaster();
    if (!keyEditable_) return;
    // Character 6 of a new contract's number is the export contract's kind letter.
    const QString numc = text(tbA, "numc");
    const QString orderno = text(tbA, "orderno");
    if (numc.size() < 6 || orderno.size() < 6) return;
    tbA.setValue(QStringLiteral("orderno"), orderno.left(5) + numc.at(5) + orderno.mid(6, 9));
}

namespace {

// The lines of TbB as the totals see them.
class TotalsLines {
  public:
    explicit TotalsLines(const db::Dataset& b)
        : b_(b),
          quantity_(b.fieldIndex(QStringLiteral("quantity"))),
          price_(b.fieldIndex(QStringLiteral("price"))),
          rate_(b.fieldIndex(QStringLiteral("drawback_rate"))),
          kind_(b.fieldIndex(QStringLiteral("IsPrint_quantity"))) {}
    TotalsLine at(int row) const {
        return {b_.rowValue(row, quantity_), b_.rowValue(row, price_), b_.rowValue(row, rate_),
                b_.rowValue(row, kind_)};
    }

  private:
    const db::Dataset& b_;
    int quantity_, price_, rate_, kind_;
};

}  // namespace

std::optional<LineCost> DataModule::lineCostAt(int row) {
    if (!TbB.active() || row < 0 || row >= TbB.recordCount()) return std::nullopt;
    const std::optional<double> factor = parameterValue(QStringLiteral("incr_tax_rate"));
    if (!factor || *factor == 0.0) return std::nullopt;
    return lineCost(TotalsLines(TbB).at(row), *factor,
                    earnsDrawback(text(tbA, "trade_method"), text(tbA, "IsDrawback")));
}

void DataModule::prTotalAmount() {
    if (TbB.editing()) TbB.post();
    QList<TotalsLine> lines;
    lines.reserve(TbB.recordCount());
    const TotalsLines rows(TbB);
    for (int row = 0; row < TbB.recordCount(); ++row) lines.append(rows.at(row));

    Totals totals;
    const bool ok = computeTotals(
        lines, [this] { return fGet_Parameter_value(QStringLiteral("incr_tax_rate")); },
        text(tbA, "trade_method"), text(tbA, "IsDrawback"), totals);
    if (!ok)
        throw db::DbError(
            QStringLiteral("系统运行参数incr_tax_rate为0，无法计算退税额，合同没有存盘！"));
    if (const QString total = totalPastRange(totals); !total.isEmpty())
        throw db::DbError(total + QStringLiteral("超出范围，合同没有存盘！"));
    // The walk ends on the last line, as the line rules expect.
    if (!TbB.isEmpty()) {
        TbB.disableControls();
        try {
            TbB.last();
        } catch (...) {
            TbB.enableControls();
            throw;
        }
        TbB.enableControls();
    }
    tbA.setValue(QStringLiteral("total_quantity"), totals.quantity);
    tbA.setValue(QStringLiteral("total_amount"), totals.amount);
    tbA.setValue(QStringLiteral("total_drawback_Amount"), totals.drawback);
}

void DataModule::tbABeforePost() {
    state::TMain_state& st = state::mainState();
    if (TbB.editing()) TbB.post();
    if (!TbB.isEmpty()) st.saved_sequence = TbB.field(QStringLiteral("sequence")).asInteger();
    prTotalAmount();
    if (!text(tbA, "sign_checker").isEmpty()) {
        const db::Field signedTotal = tbA.field(QStringLiteral("total_amount_sign"));
        FinanceCheckAtSave at;
        if (!signedTotal.isNull()) at.signedTotal = signedTotal.asFloat();
        at.total = tbA.field(QStringLiteral("total_amount")).asFloat();
        at.signedSupplier = text(tbA, "supplier_sign");
        at.supplier = text(tbA, "supplier");
        if (saveWithdrawsFinanceCheck(at)) tbA.setValue(QStringLiteral("sign_checker"), QVariant());
    }
    if (keyEditable_) requireFreeNumber(text(tbA, "orderno"));
}

void DataModule::requireFreeNumber(const QString& orderno) {
    if (dbOrd
            .selectValue(dbOrd.statement(db::stmt::ordernoExists),
                         {{QStringLiteral("orderno"), storedOrderno(orderno)}})
            .toInt() > 0)
        throw db::DbError(QStringLiteral("合同号已存在：") + orderno);
    // A number another workstation drew and has not saved yet is as taken as a saved one:
    // the draw skips it whatever its 6th character, and so does a typed number.
    auto withoutSixth = [](const QString& n) {
        const QString t = gbk::rtrim(n);
        return t.left(5) + t.mid(6);
    };
    if (dbOrd
            .selectValue(dbOrd.statement(db::stmt::ordernoReserved),
                         {{QStringLiteral("number"), withoutSixth(orderno)},
                          {QStringLiteral("own"), withoutSixth(pending_orderno)}})
            .toInt() > 0)
        throw db::DbError(QStringLiteral("合同号已被其他用户预留：") + orderno);
}

void DataModule::applyContract() {
    // The header row is checked as read even when only lines changed: a contract another
    // workstation signed meanwhile does not take the lines.
    try {
        db::Table::applyUpdates(dbOrd, {&TbB, &tbA}, {&tbA});
    } catch (const db::DuplicateKeyError& e) {
        // The one key a contract's save can meet taken: its number, saved by another
        // workstation after the check before the save found it free.
        throw db::DbError(QStringLiteral("合同号已存在：") + text(tbA, "orderno"), e.detail());
    }
}

bool DataModule::linesInSequenceOrder() const {
    const int f = TbB.fieldIndex(QStringLiteral("sequence"));
    for (int row = 1; f >= 0 && row < TbB.recordCount(); ++row)
        if (TbB.rowValue(row - 1, f).toInt() > TbB.rowValue(row, f).toInt()) return false;
    return true;
}

void DataModule::tbAAfterPost() {
    state::TMain_state& st = state::mainState();
    try {
        applyContract();
    } catch (...) {
        // Nothing reached the server: the contract goes back into edit with every change
        // pending, so the user can save again or abandon.
        tbA.edit();
        throw;
    }
    prReleaseOrderno();
    // Lines added before the last one are shown in their number order once saved.
    if (!linesInSequenceOrder()) TbB.refresh();
    if (st.new_contract_pending == 1) prRefreshKeyList(shownOrderno());
    st.new_contract_pending = 0;
    setKeyEditable(false);
    if (!TbB.isEmpty()) TbB.locate(QStringLiteral("sequence"), st.saved_sequence);
}

void DataModule::tbAAfterCancel() {
    state::TMain_state& st = state::mainState();
    if (TbB.editing()) TbB.cancel();
    TbB.cancelUpdates();
    tbA.cancelUpdates();
    setKeyEditable(false);
    st.new_contract_pending = 0;
    prReleaseOrderno();
    if (tbA.active() && !tbA.isEmpty()) tbAAfterScroll();
}

bool DataModule::hasUnsavedChanges() const {
    return tbA.editing() || TbB.editing() || tbA.updatesPending() || TbB.updatesPending();
}

void DataModule::saveContract() {
    if (!tbA.editing()) tbA.edit();
    tbA.post();
}

void DataModule::abandonContract() {
    if (TbB.editing()) TbB.cancel();
    if (tbA.editing()) {
        tbA.cancel();  // its rule drops the lines' changes too and gives the number back
        return;
    }
    TbB.cancelUpdates();
    tbA.cancelUpdates();
    prReleaseOrderno();
}

void DataModule::tbABeforeDelete() {
    requireInputEnabled();
    if (!TbB.isEmpty()) {
        prompt::dialogs().info(QStringLiteral("请先将货号删空,再删除合同！"));
        throw db::AbortError();
    }
    if (!prompt::dialogs().confirm(QStringLiteral("删除当前的合同？"))) throw db::AbortError();
}

void DataModule::tbAAfterDelete() {
    state::TMain_state& st = state::mainState();
    try {
        applyContract();
    } catch (...) {
        // The contract stays as stored: a deletion the server refused is not kept pending
        // behind an empty header.
        TbB.cancelUpdates();
        tbA.cancelUpdates();
        throw;
    }
    // The key list's close mutes its moves (key_list_ready); its open lets them show again.
    qrKey.close();
    qrKey.open();
    st.new_contract_pending = 0;
    showKeyListContract();
}

void DataModule::prRefreshKeyList(const QString& orderno) {
    qrKey.close();
    qrKey.open();
    showContract(orderno, WhenMissing::ShowLast);
}

QString DataModule::shownOrderno() const {
    if (!tbA.active() || tbA.isEmpty()) return QString();
    return gbk::rtrim(tbA.value(QStringLiteral("orderno")).toString()).trimmed();
}

bool DataModule::shownContractArchived() {
    if (!tbA.active() || tbA.isEmpty() || !dbOrd.isOpen()) return false;
    const QString orderno = gbk::rtrim(tbA.value(QStringLiteral("orderno")).toString());
    if (!shownArchived_ || shownArchived_->first != orderno)
        shownArchived_.emplace(orderno, !contract_diff::readArchives(dbOrd, orderno).isEmpty());
    return shownArchived_->second;
}

bool DataModule::showContract(const QString& orderno, WhenMissing missing) {
    if (!qrKey.active() || qrKey.isEmpty()) return false;
    state::TMain_state& st = state::mainState();
    const int before = qrKey.recNo();
    st.key_list_ready = 0;
    bool found = false;
    try {
        found = locateKey(orderno);
        if (!found && missing == WhenMissing::KeepShown) qrKey.moveTo(before);
    } catch (...) {
        st.key_list_ready = 1;
        throw;
    }
    st.key_list_ready = 1;
    if (found || missing == WhenMissing::ShowLast) showKeyListContract();
    return found;
}

void DataModule::showKeyListContract() {
    if (state::mainState().key_list_ready != 1 || !qrKey.active() || qrKey.isEmpty()) return;
    const QString orderno = gbk::rtrim(qrKey.value(QStringLiteral("orderno")).toString()).trimmed();
    if (orderno.isEmpty() || orderno == shownOrderno()) return;
    tbA.setRange({orderno}, {orderno});
    tbA.applyRange();
}

}  // namespace corvane
