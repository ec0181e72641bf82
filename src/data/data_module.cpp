#include "data/data_module.h"

#include "data/key_list.h"
#include "platform/db/errors.h"
#include "platform/db/gbk.h"
#include "platform/db/statements.h"
#include "platform/db/transaction_scope.h"
#include "platform/prompt/dialogs.h"

namespace corvane {

DataModule::DataModule(QObject* parent) : QObject(parent) {
    setObjectName(QStringLiteral("fmdata"));
    // A search list is read once per search and dropped at the next: read whole, a server
    // may sort it with its parallel workers, which it never does for a cursor.
    qrOrderList.setTextRead(db::Statement::TextRead::Whole);
    qrOrderList.setFieldKinds({{QStringLiteral("inputdate"), db::ColumnKind::DateTime},
                               {QStringLiteral("total_amount"), db::ColumnKind::Money},
                               {QStringLiteral("total_drawback_amount"), db::ColumnKind::Money}});
    // Fixed statements come from the engine's catalog.
    const std::pair<db::Query*, QLatin1String> fixed[] = {
        {&qrUnit, db::stmt::qrUnit},
        {&qrHscode, db::stmt::qrHscode},
        {&qrtrade_method, db::stmt::qrtrade_method},
        {&qrTrade_method_new, db::stmt::qrTrade_method_new},
        {&qrParameter, db::stmt::qrParameter},
        {&qrNotes, db::stmt::qrNotes},
        {&qrFactory, db::stmt::qrFactory},
        {&qrcorp, db::stmt::qrcorp},
        {&qrSign_picture, db::stmt::qrSign_picture},
        {&qrUsers, db::stmt::qrUsers},
        {&qrSalers, db::stmt::qrSalers},
        {&qrDepts, db::stmt::qrDepts},
        {&QrS_Master, db::stmt::QrS_Master},
        {&QrS_Detail, db::stmt::QrS_Detail},
    };
    for (const auto& [query, statement] : fixed) query->setCatalogSql(statement);
    bindContractTables();
    // Parameters are read again with the dictionary; what was looked up before is forgotten.
    connect(&qrParameter, &db::Dataset::dataReset, this, [this] { parameterCache_.clear(); });
    connect(&qrUsers, &db::Dataset::dataReset, this, [this] { userNames_.clear(); });
    connect(&tbA, &db::Dataset::dataReset, this, [this] { shownArchived_.reset(); });
    registerHeaderRules();
    registerHeaderEditRules();
    registerLineRules();
    // The window's lines are summed again for the export coverage after any change to them.
    for (auto signal : {&db::Dataset::dataReset, &db::Dataset::stateChanged})
        connect(&TbB, signal, this, [this] { windowQuantities_.reset(); });
    connect(&TbB, &db::Dataset::fieldChanged, this, [this](int) { windowQuantities_.reset(); });
}

void DataModule::bindContractTables() {
    db::bindContractTables(tbA, TbB);
}

QString storedOrderno(const QString& orderno) {
    constexpr int kOrdernoWidth = 16;  // char(16) on every engine
    return gbk::padFixed(gbk::rtrim(orderno), kOrdernoWidth);
}

void DataModule::prReleaseOrderno() {
    if (pending_orderno.isEmpty()) return;
    try {
        // The record of a number given back goes with the reservation, or neither does.
        const QVariantMap number{{QStringLiteral("orderno"), storedOrderno(pending_orderno)}};
        db::runTransaction(dbOrd, [&](db::TransactionScope& release) {
            dbOrd.run(dbOrd.statement(db::stmt::recordReleasedOrderno), number);
            dbOrd.run(dbOrd.statement(db::stmt::releaseOrderno), number);
            release.commit();
        });
    } catch (const db::ConnectionLostError&) {
        // The number is only a reservation: with the server gone it stays reserved, and
        // abandoning goes on without a word.
    }
}

bool DataModule::locateKey(const QString& text) {
    if (!qrKey.active() || qrKey.isEmpty()) return false;
    const int found = findKeyPrefix(qrKey, text);
    // Not found: the scan has run to the last row and stays there.
    if (found >= 0)
        qrKey.moveTo(found);
    else
        qrKey.last();
    return found >= 0;
}

std::optional<double> DataModule::parameterValue(const QString& code) {
    // The totals ask once per line: a code found before answers from memory at once.
    const auto known = parameterCache_.constFind(code);
    if (known != parameterCache_.constEnd()) return *known;
    const int codeField = qrParameter.fieldIndex(QStringLiteral("code"));
    const int valueField = qrParameter.fieldIndex(QStringLiteral("value"));
    if (codeField >= 0 && valueField >= 0) {
        for (int row = 0; row < qrParameter.recordCount(); ++row) {
            if (gbk::rtrim(qrParameter.rowValue(row, codeField).toString())
                    .compare(code, Qt::CaseInsensitive) != 0)
                continue;
            bool ok = false;
            const double d =
                qrParameter.rowValue(row, valueField).toString().trimmed().toDouble(&ok);
            parameterCache_.insert(code, ok ? d : 0.0);
            return ok ? d : 0.0;
        }
    }
    return std::nullopt;
}

double DataModule::fGet_Parameter_value(const QString& code) {
    if (const std::optional<double> value = parameterValue(code)) return *value;
    prompt::dialogs().info(QStringLiteral("系统运行参数表:") + code + QStringLiteral("没有设置！"));
    return 0.0;
}

}  // namespace corvane
