#include "data/key_list.h"

#include "platform/db/connection.h"
#include "platform/db/statements.h"

namespace corvane {

int findKeyPrefix(const db::KeyList& keyList, const QString& text) {
    const QString trimmed = text.trimmed();
    const QByteArray wanted = trimmed.toUtf8();
    const int field = keyList.fieldIndex(QStringLiteral("orderno"));
    if (wanted.isEmpty() || field < 0 || !keyList.active()) return -1;
    const int held = keyList.leadingHeldRows();
    for (int row = 0; row < held; ++row) {
        // Numbers carry no leading blanks and wanted none at its end, so the stored
        // blank-padded value can be compared as it is; trimming is only for odd rows.
        const QByteArrayView no = keyList.utf8(row, field);
        if (no.startsWith(wanted) || (no.startsWith(' ') && no.trimmed().startsWith(wanted)))
            return row;
    }
    if (!keyList.paged() || (keyList.recordCountKnown() && held >= keyList.recordCount()))
        return -1;
    // Every number beginning with the text sorts between the text and the text followed by
    // the highest character.
    return keyList.seekRow(keyList.pages().prefix,
                           {{QStringLiteral("prefix"), trimmed},
                            {QStringLiteral("prefix_length"), int(trimmed.size())},
                            {QStringLiteral("prefix_end"), trimmed + QChar(0xFFFF)},
                            {QStringLiteral("page_rows"), 1},
                            {QStringLiteral("skip"), 0}});
}

db::KeyListPages keyListPages(db::Connection& conn, const QString& from, const QString& where) {
    namespace stmt = db::stmt;
    const QString select = conn.statement(stmt::qrKeySelect) + from + where;
    const QString order =
        QStringLiteral("\r\n") + conn.statement(stmt::qrKeyOrder) + conn.statement(stmt::qrKeyTie);
    const QString reverse = QStringLiteral("\r\n") + conn.statement(stmt::qrKeyReverse);
    const QString page = conn.statement(stmt::qrKeyPage);
    const QString count = conn.statement(stmt::qrKeyCount) + from;
    db::KeyListPages pages;
    // The whole library is counted from the table's pages alone; a clause, even the
    // always-true one of the company's scope, would have the engine step through every row.
    pages.count = where == conn.statement(stmt::qrKeyWhereC) ? count : count + where;
    pages.head = select + order + page;
    pages.tail = select + reverse + page;
    pages.after = select + conn.statement(stmt::qrKeyAfter) + order + page;
    pages.before = select + conn.statement(stmt::qrKeyBefore) + reverse + page;
    pages.rank = count + where + conn.statement(stmt::qrKeyBefore);
    pages.prefix = select + conn.statement(stmt::qrKeyPrefix) + order + page;
    pages.anchorField = QStringLiteral("orderno");
    return pages;
}

}  // namespace corvane
