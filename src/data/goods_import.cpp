// Goods lines taken over from the export contract named in the header: one at a time from
// the insert panel (held in the lines' cache like typed lines), all at once (written straight
// to the server), and the purchase prices read again.
#include <QHash>

#include "data/datamodule.h"
#include "platform/db/errors.h"
#include "platform/db/gbk.h"
#include "platform/db/statements.h"
#include "platform/db/transaction_scope.h"
#include "platform/prompt/dialogs.h"
#include "state/mainstate.h"

namespace corvane {

namespace {

const QString kNoExportContract = QStringLiteral("请输入外销合同号!");

// Goods numbers match without regard to case or trailing blanks.
QString goodsKey(const QVariant& goodno) {
    return gbk::rtrim(goodno.toString()).toLower();
}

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

}  // namespace corvane
