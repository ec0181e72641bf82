#include "data/datamodule.h"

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
    TbB.setIndexFieldNames(QStringLiteral("orderno;sequence"));
    TbB.setMaster(&tbA, {QStringLiteral("orderno")}, {QStringLiteral("orderno")});
}

void DataModule::prReleaseOrderno() {
    dbOrd.exec(dbOrd.statement(QStringLiteral("releaseOrderno")),
               {{QStringLiteral("orderno"), pending_orderno}});
}

}  // namespace corvane
