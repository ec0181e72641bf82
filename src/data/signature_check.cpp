/*
 * Turns the library's check of each standing signature into the warning shown beside the signature
 * captions, and formats a signed fingerprint into the short code printed on a contract.
 * readStandingSignatures feeds signatureWarning, and readSignedFingerprint feeds verificationCode.
 * Both reads right-trim the contract number and pad it with gbk::padFixed to width 16 before
 * binding it as orderno.
 */
#include "data/signature_check.h"

#include <QStringList>

#include "platform/db/connection.h"
#include "platform/db/gbk.h"
#include "platform/db/statements.h"

namespace corvane {

namespace {

// Maps a level code to its caption. An unknown level is returned unchanged, so a new level still
// shows in the warning under its code.
QString levelName(const QString& level) {
    if (level == QLatin1String("depart_manager")) return QStringLiteral("经理签字");
    if (level == QLatin1String("checker")) return QStringLiteral("财务审核");
    if (level == QLatin1String("general_manager")) return QStringLiteral("总经理签字");
    if (level == QLatin1String("chairman")) return QStringLiteral("董事长签字");
    return level;
}

}  // namespace

// A broken signature outranks an unrecorded one. With the checker unrecorded and the chairman
// broken, the answer is an alarm naming only 董事长签字. An empty list, or one where every signature
// has a fingerprint that matches, gives an empty text with alarm false.
SignatureWarning signatureWarning(const QList<StandingSignature>& signatures) {
    QStringList broken, unrecorded;
    for (const StandingSignature& s : signatures) {
        // A signature without a recorded fingerprint counts as unrecorded whatever its matches
        // flag says.
        if (!s.hasFingerprint)
            unrecorded << levelName(s.level);
        else if (!s.matches)
            broken << levelName(s.level);
    }
    if (!broken.isEmpty())
        return {QStringLiteral("警告：合同内容在签字后已被改动，与%1时不符！")
                    .arg(broken.join(QStringLiteral("、"))),
                true};
    if (!unrecorded.isEmpty())
        return {QStringLiteral("%1早于内容指纹记录，无法核对")
                    .arg(unrecorded.join(QStringLiteral("、"))),
                false};
    return {};
}

QList<StandingSignature> readStandingSignatures(db::Connection& conn, const QString& orderno) {
    QList<StandingSignature> out;
    // Only columns 0, 1, 3 and 4 of each row are read. Any nonzero integer counts as true.
    conn.select(conn.statement(db::stmt::signatureCheck),
                {{QStringLiteral("orderno"), gbk::padFixed(gbk::rtrim(orderno), 16)}},
                [&out](QVector<QVariant>& row) {
                    StandingSignature s;
                    s.level = gbk::rtrim(row.value(0).toString());
                    s.signer = gbk::rtrim(row.value(1).toString());
                    s.hasFingerprint = row.value(3).toInt() != 0;
                    s.matches = row.value(4).toInt() != 0;
                    out.append(s);
                });
    return out;
}

QString readSignedFingerprint(db::Connection& conn, const QString& orderno) {
    // A null result becomes an empty string through toString, then is trimmed.
    return conn
        .selectValue(conn.statement(db::stmt::signedFingerprint),
                     {{QStringLiteral("orderno"), gbk::padFixed(gbk::rtrim(orderno), 16)}})
        .toString()
        .trimmed();
}

// Example: "a1b2c3d4e5f6789" gives head "A1B2C3D4E5F6" and the code "A1B2-C3D4-E5F6". Fewer than
// 12 characters after trimming gives an empty code.
QString verificationCode(const QString& fingerprint) {
    const QString head = fingerprint.trimmed().left(12).toUpper();
    if (head.size() < 12) return {};
    return head.left(4) + u'-' + head.mid(4, 4) + u'-' + head.mid(8, 4);
}

}  // namespace corvane
