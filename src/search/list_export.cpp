// The search list leaving the window: the CSV file, written whole or not at all.
#include "search/list_export.h"

#include <QDate>
#include <QDateTime>
#include <QFileInfo>
#include <QSaveFile>

#include "platform/db/dataset.h"
#include "platform/db/gbk.h"

namespace corvane::search {

const QList<ListColumn>& listColumns() {
    using K = ListColumn::Kind;
    static const QList<ListColumn> columns = {
        {QStringLiteral("orderno"), QStringLiteral("要货单号"), K::Text},
        {QStringLiteral("numc"), QStringLiteral("外销合同号"), K::Text},
        {QStringLiteral("trade_method"), QStringLiteral("贸易方式"), K::Text},
        {QStringLiteral("supplier"), QStringLiteral("供方"), K::Text},
        {QStringLiteral("total_amount"), QStringLiteral("总金额"), K::Money},
        {QStringLiteral("total_drawback_amount"), QStringLiteral("总退税额"), K::Money},
        {QStringLiteral("saler"), QStringLiteral("外销员"), K::Text},
        {QStringLiteral("inputer"), QStringLiteral("操作员"), K::Text},
        {QStringLiteral("inputdate"), QStringLiteral("输入日期"), K::Date},
    };
    return columns;
}

QString csvValue(const ListColumn& column, const QVariant& value) {
    if (value.isNull() || !value.isValid()) return {};
    switch (column.kind) {
        case ListColumn::Kind::Money: {
            bool ok = false;
            const double d = value.toDouble(&ok);
            // Not the locale's form: a spreadsheet anywhere reads a point and no grouping.
            return ok ? QString::number(d, 'f', 2) : QString();
        }
        case ListColumn::Kind::Date: {
            const QDate d =
                value.typeId() == QMetaType::QDate ? value.toDate() : value.toDateTime().date();
            return d.isValid() ? d.toString(Qt::ISODate) : QString();
        }
        case ListColumn::Kind::Text:
            break;
    }
    const QString text = gbk::rtrim(value.toString());
    static const QString formulaStarts = QStringLiteral("=+-@\t\r");
    if (!text.isEmpty() && formulaStarts.contains(text.front())) return QLatin1Char('\'') + text;
    return text;
}

QString csvField(const QString& text) {
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) &&
        !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r')))
        return text;
    QString quoted = text;
    quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString csvRecord(const QStringList& fields) {
    QString line;
    for (int i = 0; i < fields.size(); ++i) {
        if (i) line += QLatin1Char(',');
        line += csvField(fields.at(i));
    }
    return line + QStringLiteral("\r\n");
}

QStringList listedContracts(db::Dataset& list) {
    QStringList numbers;
    if (!list.active()) return numbers;
    const int f = list.fieldIndex(QStringLiteral("orderno"));
    for (int row = 0; f >= 0 && row < list.recordCount(); ++row)
        numbers << gbk::rtrim(list.rowValue(row, f).toString()).trimmed();
    return numbers;
}

QString writeListCsv(db::Dataset& list, const QString& path) {
    // QSaveFile writes to a temporary file in the same folder and renames it at commit: a
    // failed or stopped write leaves nothing under the final name.
    QSaveFile file(path);
    const QString cannot =
        QStringLiteral("文件不能写入：%1").arg(QFileInfo(path).absoluteFilePath());
    if (!file.open(QIODevice::WriteOnly))
        return cannot + QStringLiteral("（") + file.errorString() + QStringLiteral("）");
    QStringList header;
    QList<int> fields;
    for (const ListColumn& c : listColumns()) {
        header << c.caption;
        fields << (list.active() ? list.fieldIndex(c.field) : -1);
    }
    QByteArray out("\xEF\xBB\xBF");
    out += csvRecord(header).toUtf8();
    for (int row = 0; list.active() && row < list.recordCount(); ++row) {
        QStringList values;
        for (int i = 0; i < fields.size(); ++i)
            values << (fields.at(i) < 0
                           ? QString()
                           : csvValue(listColumns().at(i), list.rowValue(row, fields.at(i))));
        out += csvRecord(values).toUtf8();
    }
    if (file.write(out) != out.size() || !file.commit())
        return cannot + QStringLiteral("（") + file.errorString() + QStringLiteral("）");
    return {};
}

}  // namespace corvane::search
