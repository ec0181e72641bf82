#include "data/key_list.h"

namespace corvane {

int findKeyPrefix(const db::KeyList& keyList, const QString& text) {
    const QByteArray wanted = text.trimmed().toUtf8();
    const int field = keyList.fieldIndex(QStringLiteral("orderno"));
    if (wanted.isEmpty() || field < 0 || !keyList.active()) return -1;
    for (int row = 0; row < keyList.recordCount(); ++row) {
        // Numbers carry no leading blanks and wanted none at its end, so the stored
        // blank-padded value can be compared as it is; trimming is only for odd rows.
        const QByteArrayView no = keyList.utf8(row, field);
        if (no.startsWith(wanted) || (no.startsWith(' ') && no.trimmed().startsWith(wanted)))
            return row;
    }
    return -1;
}

}  // namespace corvane
