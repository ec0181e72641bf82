// Goods lines taken over from the export contract named in the header: one at a time from
// the insert panel (held in the lines' cache like typed lines), all at once (written straight
// to the server), and the purchase prices read again.
#include <QHash>
#include <QScopedValueRollback>

#include "data/data_module.h"
#include "platform/db/errors.h"
#include "platform/db/gbk.h"
#include "platform/db/statements.h"
#include "platform/db/transaction_scope.h"
#include "platform/prompt/dialogs.h"
#include "state/main_state.h"

namespace corvane {

namespace {

const QString kNoExportContract = QStringLiteral("请输入外销合同号!");

using coverage::goodsKey;

}  // namespace

void DataModule::requireWritableContract() {
    requireInputEnabled();
    if (!tbA.active() || tbA.isEmpty() || tbA.readOnly() || fcContractLocked())
        throw db::AbortError();
}

void DataModule::prOpenExportLines() {
    QrS_Detail.close();
    QrS_Detail.setParam(QStringLiteral("numc"), tbA.value(QStringLiteral("numc")));
    QrS_Detail.open();
    prReadExportCoverage();
}

bool DataModule::DBNavigator4BeforeInsert() {
    if (!tbA.active() || tbA.isEmpty() || tbA.field(QStringLiteral("orderno")).isNull()) {
        prompt::dialogs().plain(QStringLiteral("请首先输入合同号!"));
        return false;
    }
    if (tbA.field(QStringLiteral("numc")).isNull()) {
        prompt::dialogs().info(kNoExportContract);
        return false;
    }
    // Lines go to a contract that exists on the server.
    if (tbA.editing() && state::mainState().new_contract_pending == 1) tbA.post();
    prOpenExportLines();
    return true;
}

void DataModule::DBGrid5DblClick(const ImportOptions& options) {
    requireInputEnabled();
    if (!QrS_Detail.active() || QrS_Detail.isEmpty()) return;
    if (!confirmCoverage(QrS_Detail.value(QStringLiteral("goodno")),
                         QrS_Detail.value(QStringLiteral("quantity")).toDouble()))
        return;
    // Asked once: the quantity copied below is not asked about again.
    const QScopedValueRollback<bool> muted(coverageMuted_, true);
    TbB.insert();
    auto copy = [this](const char* from, const char* to) {
        TbB.setValue(QLatin1String(to), QrS_Detail.value(QLatin1String(from)));
    };
    copy("goodno", "goodno");
    copy("quantity", "quantity");
    copy("unit", "unit");
    copy("hscode", "hscode");
    copy("drawback_rate", "drawback_rate");
    copy("Isprint_quantity", "IsPrint_quantity");
    copy("isprint_goodno", "IsPrint_Goodno");
    // A blank description keeps the new line's default.
    if (!QrS_Detail.value(QStringLiteral("chinese_description")).toString().trimmed().isEmpty())
        copy("chinese_description", "chinese_description");
    if (options.readPrice) copy("buy_price", "price");
    if (options.readComment) copy("comments", "comments");
}

int DataModule::btInsertAllClick(const ImportOptions& options) {
    if (!tbA.active() || tbA.isEmpty()) return 0;
    // The statement writes past the cached edit, so the lock is checked here and not only
    // by the header edit at the end.
    requireWritableContract();
    if (tbA.editing()) tbA.post();
    if (gbk::rtrim(tbA.value(QStringLiteral("numc")).toString()).trimmed().isEmpty()) {
        prompt::dialogs().info(kNoExportContract);
        return 0;
    }
    {
        // The goods numbers not on the contract yet are added with their export quantities;
        // one question covers them all.
        prReadExportCoverage();
        const coverage::Quantities window = windowQuantities();
        for (const QString& goodno : coverageGoods_) {
            const QString key = goodsKey(goodno);
            if (window.contains(key)) continue;
            const double exported = coverageExported_.value(key);
            const std::optional<QString> question = coverage::overCoverageQuestion(
                goodno, {exported, coverageOthers_.value(key)}, exported);
            if (!question) continue;
            if (!prompt::dialogs().confirm(*question)) return 0;
            break;
        }
    }
    QString sql = dbOrd.statement(db::stmt::insertAllInto);
    if (options.readPrice) sql += dbOrd.statement(db::stmt::insertAllPriceColumns);
    if (options.readComment) sql += dbOrd.statement(db::stmt::insertAllCommentColumn);
    sql += dbOrd.statement(db::stmt::insertAllSelect);
    if (options.readPrice) sql += dbOrd.statement(db::stmt::insertAllPriceValues);
    if (options.readComment) sql += dbOrd.statement(db::stmt::insertAllCommentValue);
    sql += dbOrd.statement(db::stmt::insertAllFrom);

    qrGeneral.close();
    qrGeneral.setSql(sql);
    qrGeneral.clearParams();
    qrGeneral.setParam(QStringLiteral("orderno"),
                       storedOrderno(tbA.value(QStringLiteral("orderno")).toString()));
    qrGeneral.setParam(QStringLiteral("numc"), tbA.value(QStringLiteral("numc")));
    qrGeneral.setParam(QStringLiteral("default_description"),
                       state::mainState().default_description);
    // The lock was checked on the header as read: the insert goes only into a contract still
    // stored so (not applied for or signed meanwhile), held until it is written.
    const int added = db::runTransaction(dbOrd, [&](db::TransactionScope& transaction) {
        tbA.verifyCurrent(dbOrd);
        const int inserted = qrGeneral.execSql();
        transaction.commit();
        return inserted;
    });

    TbB.close();
    TbB.open();
    // The header's save recomputes the totals over the new lines.
    tbA.edit();
    return added;
}

void DataModule::btReadPriceClick() {
    requireWritableContract();
    if (tbA.editing()) tbA.post();
    prOpenExportLines();
    // The first export line of each goods number, in the export query's order.
    QHash<QString, QVariant> prices;
    const int goodno = QrS_Detail.fieldIndex(QStringLiteral("goodno"));
    const int buyPrice = QrS_Detail.fieldIndex(QStringLiteral("buy_price"));
    for (int row = 0; row < QrS_Detail.recordCount(); ++row) {
        const QString key = goodsKey(QrS_Detail.rowValue(row, goodno));
        if (!prices.contains(key)) prices.insert(key, QrS_Detail.rowValue(row, buyPrice));
    }
    if (prices.isEmpty() || !TbB.active() || TbB.isEmpty()) return;

    TbB.disableControls();
    struct Enable {
        db::Dataset& ds;
        ~Enable() { ds.enableControls(); }
    } enable{TbB};
    TbB.first();
    while (!TbB.eof()) {
        const auto it = prices.constFind(goodsKey(TbB.value(QStringLiteral("goodno"))));
        if (it != prices.constEnd() && !it->isNull() && it->toDouble() != 0.0) {
            TbB.edit();
            TbB.setValue(QStringLiteral("price"), it->toDouble());
        }
        TbB.next();
    }
}

void DataModule::prReadExportCoverage() {
    // Read again mostly on the same export contract: room for as many numbers as last time.
    const qsizetype lastCount = coverageExported_.size();
    coverageExported_.clear();
    coverageOthers_.clear();
    coverageGoods_.clear();
    coverageExported_.reserve(lastCount);
    coverageGoods_.reserve(lastCount);
    windowQuantities_.reset();
    if (!tbA.active() || tbA.isEmpty()) return;
    const QVariant numc = tbA.value(QStringLiteral("numc"));
    // Both reads come summed by goods number from the server, the number then the quantity,
    // and are taken as text: no value object for each column.
    dbOrd.selectText(
        dbOrd.statement(db::stmt::exportQuantities), {{QStringLiteral("numc"), numc}},
        [this](const char* const* text, const int* length, int) {
            const QString key = coverage::goodsKey(text[0], length[0]);
            auto it = coverageExported_.find(key);
            if (it == coverageExported_.end()) {
                // Numbers differing only in case are one key: the first line's is shown.
                coverageGoods_ << (text[0] ? gbk::rtrim(QString::fromUtf8(text[0], length[0]))
                                           : QString());
                it = coverageExported_.insert(key, 0.0);
            }
            coverage::addTo(*it, text[1], length[1]);
        },
        db::Statement::TextRead::Whole);
    // Only the current library counts: the history library holds the closed contracts of
    // archived years, whose export contracts are done, so nothing there can still be bought
    // against an export contract being filled now. The history view adds no lines either.
    if (state::mainState().view_history == 1 || coverageExported_.isEmpty()) return;
    coverageOthers_.reserve(coverageExported_.size());
    dbOrd.selectText(
        dbOrd.statement(db::stmt::exportCoverage),
        {{QStringLiteral("numc"), numc},
         {QStringLiteral("orderno"),
          storedOrderno(tbA.value(QStringLiteral("orderno")).toString())}},
        [this](const char* const* text, const int* length, int) {
            coverage::addTo(coverageOthers_[coverage::goodsKey(text[0], length[0])], text[1],
                            length[1]);
        },
        db::Statement::TextRead::Whole);
}

coverage::Quantities DataModule::windowQuantities() {
    if (windowQuantities_) return *windowQuantities_;
    coverage::Quantities sum;
    if (TbB.active()) {
        const int goodno = TbB.fieldIndex(QStringLiteral("goodno"));
        const int quantity = TbB.fieldIndex(QStringLiteral("quantity"));
        for (int row = 0; row < TbB.recordCount(); ++row)
            coverage::add(sum, TbB.rowValue(row, goodno), TbB.rowValue(row, quantity));
    }
    windowQuantities_ = sum;
    return sum;
}

coverage::GoodsCoverage DataModule::exportCoverage(const QVariant& goodno) {
    const QString key = goodsKey(goodno);
    return {coverageExported_.value(key),
            coverageOthers_.value(key) + windowQuantities().value(key)};
}

bool DataModule::confirmCoverage(const QVariant& goodno, double adding, bool leaveOutCurrent) {
    const QString key = goodsKey(goodno);
    if (!coverageExported_.contains(key)) return true;
    coverage::GoodsCoverage before = exportCoverage(goodno);
    if (leaveOutCurrent) {
        // Summed without the current line rather than taken off: a huge typed value would
        // swallow the rest in the subtraction.
        coverage::Quantities rest;
        const int g = TbB.fieldIndex(QStringLiteral("goodno"));
        const int q = TbB.fieldIndex(QStringLiteral("quantity"));
        for (int row = 0; row < TbB.recordCount(); ++row)
            if (row != TbB.recNo()) coverage::add(rest, TbB.rowValue(row, g), TbB.rowValue(row, q));
        before.bought = coverageOthers_.value(key) + rest.value(key);
    }
    const std::optional<QString> question =
        coverage::overCoverageQuestion(goodno.toString(), before, adding);
    return !question || prompt::dialogs().confirm(*question);
}

void DataModule::checkTypedCoverage() {
    if (coverageMuted_ || !TbB.editing()) return;
    const QVariant goodno = TbB.value(QStringLiteral("goodno"));
    const QVariant typed = TbB.value(QStringLiteral("quantity"));
    if (typed.isNull() || goodno.toString().trimmed().isEmpty()) return;
    // Read afresh: another buyer may have bought meanwhile, and the export contract is the
    // one the header names now. Without the server the typed value is kept unasked: the
    // save says the connection is lost and keeps the change, and the question is only advice.
    try {
        prReadExportCoverage();
    } catch (const db::ConnectionLostError&) {
        return;
    }
    // The line counts with the quantity just typed; the question weighs the rest against it.
    if (!confirmCoverage(goodno, typed.toDouble(), true)) throw db::AbortError();
}

}  // namespace corvane
