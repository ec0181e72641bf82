/*
 * Builds the data module's datasets, then serves a few module-wide lookups. The constructor points
 * each fixed query at the catalog statement of its own name, gives the header table tbA and the
 * line table TbB their tables and key order, makes TbB follow tbA by orderno, and only then
 * registers the header, header-edit and line rules. The lookups release a reserved contract
 * number, move the key list by number prefix and read run-time parameters by scanning qrParameter
 * row by row.
 */
#include "data/datamodule.h"

#include "platform/db/gbk.h"
#include "platform/prompt/dialogs.h"

namespace corvane {

DataModule::DataModule(QObject* parent) : QObject(parent) {
    setObjectName(QStringLiteral("fmdata"));
    // Fixed statements are looked up by the dataset's own name in the engine's catalog.
    for (db::Query* q : {&qrUnit, &qrHscode, &qrtrade_method, &qrTrade_method_new, &qrParameter,
                         &qrNotes, &qrFactory, &qrcorp, &qrSign_picture, &qrUsers, &qrSalers,
                         &qrDepts, &QrS_Master, &QrS_Detail})
        q->setCatalogSql(q->name());
    tbA.setTableName(QStringLiteral("dbo.ordera"));
    tbA.setIndexFieldNames(QStringLiteral("orderno"));
    TbB.setTableName(QStringLiteral("dbo.orderb"));
    // Lines sort by contract, then by sequence, and the master link on orderno limits TbB to the
    // lines of tbA's current header.
    TbB.setIndexFieldNames(QStringLiteral("orderno;sequence"));
    TbB.setMaster(&tbA, {QStringLiteral("orderno")}, {QStringLiteral("orderno")});
    // The rule sets are registered last, after the tables they act on have their names, order and
    // master link.
    registerHeaderRules();
    registerHeaderEditRules();
    registerLineRules();
}

void DataModule::prReleaseOrderno() {
    // With no number reserved, nothing is sent to the server.
    if (pending_orderno.isEmpty()) return;
    dbOrd.exec(dbOrd.statement(QStringLiteral("releaseOrderno")),
               {{QStringLiteral("orderno"), pending_orderno}});
}

bool DataModule::locateKey(const QString& text) {
    db::Dataset& key = qrKey;
    if (!key.active() || key.isEmpty()) return false;
    // Example: with rows "A001 " and "A012", the text " A01" trims to "A01", and row 0 is taken.
    const QString wanted = text.trimmed();
    const int field = key.fieldIndex(QStringLiteral("orderno"));
    int found = -1;
    // Blank text, or a list without an orderno field, finds nothing, so the list goes to its last
    // row and false is returned.
    if (!wanted.isEmpty() && field >= 0) {
        // The loop ends at the first match, so the earliest row in key order wins.
        for (int row = 0; row < key.recordCount() && found < 0; ++row)
            if (key.rowValue(row, field).toString().trimmed().startsWith(wanted)) found = row;
    }
    if (found >= 0)
        key.moveTo(found);
    else
        key.last();
    return found >= 0;
}

double DataModule::fGet_Parameter_value(const QString& code) {
    const int codeField = qrParameter.fieldIndex(QStringLiteral("code"));
    const int valueField = qrParameter.fieldIndex(QStringLiteral("value"));
    if (codeField >= 0 && valueField >= 0) {
        for (int row = 0; row < qrParameter.recordCount(); ++row) {
            // The stored code is compared with its trailing blanks cut and without regard to case.
            if (gbk::rtrim(qrParameter.rowValue(row, codeField).toString())
                    .compare(code, Qt::CaseInsensitive) != 0)
                continue;
            bool ok = false;
            const double d =
                qrParameter.rowValue(row, valueField).toString().trimmed().toDouble(&ok);
            // The first matching row decides, and a value that does not parse, an empty one
            // included, gives 0 without a message.
            return ok ? d : 0.0;
        }
    }
    // Reached only when no row matches, or when qrParameter lacks the code or value field.
    prompt::dialogs().info(QStringLiteral("系统运行参数表:") + code + QStringLiteral("没有设置！"));
    return 0.0;
}

}  // namespace corvane
