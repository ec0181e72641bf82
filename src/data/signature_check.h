#pragma once
#include <QList>
#include <QString>

namespace corvane {

namespace db {
class Connection;
}

// One standing signature of the contract shown, as the library checks it against the
// fingerprint recorded when it was given.
struct StandingSignature {
    QString level;  // depart_manager, checker, general_manager, chairman
    QString signer;
    bool hasFingerprint = false;
    bool matches = false;
};

// What the window says beside the signature captions: nothing while every signature still
// covers the stored contract; a red warning naming the signatures the content no longer
// matches; a quiet note for signatures given before fingerprints were recorded.
struct SignatureWarning {
    QString text;
    bool alarm = false;
    bool operator==(const SignatureWarning&) const = default;
};

SignatureWarning signatureWarning(const QList<StandingSignature>& signatures);

// The standing signatures of a contract as the library checks them now (server-computed
// fingerprints of the stored rows against those recorded at signing).
QList<StandingSignature> readStandingSignatures(db::Connection& conn, const QString& orderno);
// The fingerprint of the latest signature of a contract that has one; empty when none.
QString readSignedFingerprint(db::Connection& conn, const QString& orderno);

// The short code printed on a signed contract: the head of the fingerprint of the signed
// content in groups of four, for a paper copy to be checked against the library; empty
// when there is no fingerprint.
QString verificationCode(const QString& fingerprint);

}  // namespace corvane
