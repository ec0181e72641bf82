/*
 * Reads a contract's history from the database and turns it into what the history window shows.
 * The archived copies come from readArchives, with one signature per non-empty signer column, and
 * each signature is then filled in with its signed time and fingerprint verdict from the signature
 * records. ContractHistory keeps the History that open() reads, and serves later selections and
 * double-clicks from it, so open() must run first. Until it does, every row is out of range, which
 * gives empty text or no comparison. fingerprintCheck and signaturesText only format signatures
 * that are already read.
 */
#include "data/contract_history.h"

#include <QHash>
#include <QStringList>

#include "platform/db/connection.h"
#include "platform/db/gbk.h"
#include "platform/db/statements.h"

namespace corvane::contract_history {

namespace {

// Some engines hand back a date-time value and others hand back text, so ISO text with
// milliseconds is tried when the value is not a date-time; anything else stays invalid.
QDateTime timeOf(const QVariant& v) {
    QDateTime t = v.toDateTime();
    if (!t.isValid()) t = QDateTime::fromString(v.toString(), Qt::ISODateWithMs);
    return t;
}

}  // namespace

History readHistory(db::Connection& conn, const QString& orderno) {
    History h;
    // Kept right-trimmed because it is the bind value for every statement below and the orderno
    // later passed to compare().
    h.orderno = gbk::rtrim(orderno);
    // The signatures a copy carried are its own columns; the records add when each was given
    // and whether a fingerprint was taken (signatures older than fingerprints have none).
    static const char* const levels[] = {"depart_manager", "checker", "general_manager",
                                         "chairman"};
    for (const contract_diff::ArchiveEntry& e : contract_diff::readArchives(conn, h.orderno)) {
        ArchivedVersion v{e, {}};
        // The four signer columns follow the order of levels; an empty signer means that level
        // never signed this copy, so no entry is made, and a missing column reads as empty.
        for (int i = 0; i < 4; ++i)
            if (!e.signers.value(i).isEmpty())
                v.signatures.push_back({QLatin1String(levels[i]), e.signers.value(i), {}, false});
        h.versions.push_back(v);
    }
    const QVariantMap key{{QStringLiteral("orderno"), h.orderno}};
    // Each copy's fingerprint, made by the engine from the archive rows as it makes the
    // contract's own.
    QHash<int, QString> copyFingerprints;
    // Keyed by archive number; if the statement returned a number twice, the later row replaces
    // the earlier one.
    conn.select(conn.statement(db::stmt::historyFingerprints), key, [&](QVector<QVariant>& row) {
        copyFingerprints.insert(row.value(0).toInt(), row.value(1).toString().trimmed());
    });
    // A record only fills in a signature the copy already carries, matched by archive number,
    // level and signer; records for anything else are ignored, and later rows overwrite earlier
    // ones.
    conn.select(conn.statement(db::stmt::historySignatures), key, [&](QVector<QVariant>& row) {
        const int archiveNo = row.value(0).toInt();
        const QString level = gbk::rtrim(row.value(1).toString());
        const QString signer = gbk::rtrim(row.value(2).toString());
        for (ArchivedVersion& v : h.versions) {
            if (v.entry.info.archiveNo != archiveNo) continue;
            for (ArchivedSignature& s : v.signatures)
                if (s.level == level && s.signer == signer) {
                    // The latest record of that signature, as the standing check reads it.
                    s.signedAt = timeOf(row.value(3));
                    s.hasFingerprint = row.value(4).toInt() != 0;
                    const QString recorded = row.value(5).toString().trimmed();
                    const QString copy = copyFingerprints.value(archiveNo);
                    // A copy with no fingerprint row gives an empty string here, so a signature on
                    // such a copy never matches, even with its own fingerprint recorded.
                    s.matches = s.hasFingerprint && !copy.isEmpty() && recorded == copy;
                }
        }
    });
    conn.select(conn.statement(db::stmt::historyDocuments), key, [&](QVector<QVariant>& row) {
        h.documents.push_back({timeOf(row.value(0)), gbk::rtrim(row.value(1).toString()),
                               gbk::rtrim(row.value(2).toString()), row.value(3).toInt(),
                               row.value(4).toString()});
    });
    return h;
}

// For example, with archives [7, 5, 2], row 1 gives before 5 and after 7, while row 0 gives before
// 7 and no after.
std::optional<Pair> pairAt(const QVector<contract_diff::ArchiveEntry>& newestFirst, int row) {
    if (row < 0 || row >= newestFirst.size()) return std::nullopt;
    Pair p;
    p.before = newestFirst[row].info.archiveNo;
    // The copy taken after this one stands just above it; above the newest is the contract.
    if (row > 0) p.after = newestFirst[row - 1].info.archiveNo;
    return p;
}

Comparison compare(db::Connection& conn, const QString& orderno,
                   const QVector<contract_diff::ArchiveEntry>& newestFirst, const Pair& pair) {
    Comparison c;
    c.orderno = gbk::rtrim(orderno);
    c.before = contract_diff::readArchived(conn, c.orderno, pair.before);
    // If pair.before is not in the list, beforeInfo keeps its default; afterInfo stays empty when
    // the right side is the current contract.
    for (const contract_diff::ArchiveEntry& e : newestFirst) {
        if (e.info.archiveNo == pair.before) c.beforeInfo = e.info;
        if (pair.after && e.info.archiveNo == *pair.after) c.afterInfo = e.info;
    }
    c.after = pair.after ? contract_diff::readArchived(conn, c.orderno, *pair.after)
                         : contract_diff::readCurrent(conn, c.orderno);
    c.difference = contract_diff::compare(c.before, c.after);
    return c;
}

std::optional<Comparison> compareWithLatest(db::Connection& conn, const QString& orderno) {
    const QVector<contract_diff::ArchiveEntry> archives =
        contract_diff::readArchives(conn, gbk::rtrim(orderno));
    if (archives.isEmpty()) return std::nullopt;
    // Row 0 is always in range here, because the list is not empty, so the dereference holds.
    return compare(conn, orderno, archives, *pairAt(archives, 0));
}

QString levelCaption(const QString& level) {
    if (level == QLatin1String("depart_manager")) return QStringLiteral("经理签字");
    if (level == QLatin1String("checker")) return QStringLiteral("财务审核");
    if (level == QLatin1String("general_manager")) return QStringLiteral("总经理签字");
    if (level == QLatin1String("chairman")) return QStringLiteral("董事长签字");
    // An unknown level is shown under its stored name.
    return level;
}

FingerprintCheck fingerprintCheck(const QVector<ArchivedSignature>& signatures) {
    QStringList broken, unrecorded;
    for (const ArchivedSignature& s : signatures) {
        if (!s.hasFingerprint)
            unrecorded << levelCaption(s.level);
        else if (!s.matches)
            broken << levelCaption(s.level);
    }
    // A broken fingerprint outranks everything else: the warning names only the broken levels,
    // even when others could not be checked.
    if (!broken.isEmpty())
        return {QStringLiteral("警告：存档内容在签字后已被改动，与%1时的内容指纹不符！")
                    .arg(broken.join(QStringLiteral("、"))),
                true};
    if (signatures.isEmpty()) return {};
    const QString cannot =
        QStringLiteral("%1早于内容指纹记录，无法核对").arg(unrecorded.join(QStringLiteral("、")));
    // For example, with three signatures where one has no fingerprint and two match, the text is
    // the matching text followed by the cannot-check clause naming that one level.
    if (unrecorded.size() == signatures.size()) return {cannot, false};
    return {unrecorded.isEmpty() ? QStringLiteral("内容指纹相符")
                                 : QStringLiteral("内容指纹相符；") + cannot,
            false};
}

QString signaturesText(const QVector<ArchivedSignature>& signatures) {
    QStringList lines;
    for (const ArchivedSignature& s : signatures)
        lines << QStringLiteral("%1 %2%3 %4")
                     .arg(levelCaption(s.level), s.signer,
                          s.signedAt.isValid()
                              ? QLatin1Char(' ') +
                                    s.signedAt.toString(QStringLiteral("yyyy.MM.dd HH:mm"))
                              : QString(),
                          !s.hasFingerprint ? QStringLiteral("无内容指纹，无法核对")
                          : s.matches       ? QStringLiteral("内容指纹相符")
                                            : QStringLiteral("内容指纹不符"));
    // No trailing newline, and an empty list gives an empty string.
    return lines.join(QLatin1Char('\n'));
}

void ContractHistory::open(const QString& orderno) {
    history_ = readHistory(conn_, orderno);
    view_.showHistory(history_);
    // Any document text on screen belonged to the previous history's rows, so it is cleared.
    view_.showDocumentText(QString());
}

void ContractHistory::selectDocument(int row) {
    // A row of -1, as when the selection is cleared, or any out-of-range row shows empty text.
    view_.showDocumentText(
        row >= 0 && row < history_.documents.size() ? history_.documents[row].text : QString());
}

void ContractHistory::openVersion(int row) {
    QVector<contract_diff::ArchiveEntry> entries;
    // Rebuilt in the same newest-first order as history_.versions, so the view's row indexes line
    // up with pairAt's rows; the versions themselves are read again from the database.
    for (const ArchivedVersion& v : history_.versions) entries.push_back(v.entry);
    const std::optional<Pair> pair = pairAt(entries, row);
    if (!pair) return;
    view_.showComparison(compare(conn_, history_.orderno, entries, *pair));
}

}  // namespace corvane::contract_history
