#pragma once
#include <QDateTime>
#include <QString>
#include <QVector>
#include <optional>

#include "data/contract_diff.h"
#include "data/contract_versions.h"

namespace corvane {

namespace db {
class Connection;
}

// A contract's history: every archived copy its amendments left, with the signatures each
// carried, and the change documents its applications wrote; and which two versions a reader
// compares from it.
namespace contract_history {

// A signature an archived copy carried, with its record when it has one.
struct ArchivedSignature {
    QString level;  // depart_manager, checker, general_manager, chairman
    QString signer;
    QDateTime signedAt;  // invalid without a record
    bool hasFingerprint = false;
    // With a fingerprint: whether the archived copy's content still gives it.
    bool matches = false;
};

struct ArchivedVersion {
    contract_diff::ArchiveEntry entry;
    QVector<ArchivedSignature> signatures;
};

// Whether an archived copy still holds what its signers signed, for the history's column:
// "内容指纹相符" when every recorded fingerprint matches (and which signatures predate the
// records), a warning (warning set) naming the signatures whose fingerprint the copy no
// longer gives, without any recorded fingerprint what cannot be checked, and nothing for a
// copy that carried no signature.
struct FingerprintCheck {
    QString text;
    bool warning = false;
};
FingerprintCheck fingerprintCheck(const QVector<ArchivedSignature>& signatures);

struct ChangeDocument {
    QDateTime created;
    QString user, letter;
    int archiveNo = 0;
    QString text;
};

struct History {
    QString orderno;
    QVector<ArchivedVersion> versions;  // newest first
    QVector<ChangeDocument> documents;  // newest first
};

History readHistory(db::Connection& conn, const QString& orderno);

// The two versions compared from the version at row (newest first): that copy and the one
// taken after it, or the current contract for the newest copy. None for a row out of range.
struct Pair {
    int before = 0;            // archive number
    std::optional<int> after;  // archive number; none: the current contract
    bool operator==(const Pair&) const = default;
};
std::optional<Pair> pairAt(const QVector<contract_diff::ArchiveEntry>& newestFirst, int row);

// Two versions side by side, read for the comparison report.
struct Comparison {
    QString orderno;
    contract_diff::Version before, after;
    contract_diff::ArchiveInfo beforeInfo;
    std::optional<contract_diff::ArchiveInfo> afterInfo;  // none: the current contract
    contract_diff::Difference difference;
};

Comparison compare(db::Connection& conn, const QString& orderno,
                   const QVector<contract_diff::ArchiveEntry>& newestFirst, const Pair& pair);
// The current contract beside its latest archived copy; none for a contract never amended.
std::optional<Comparison> compareWithLatest(db::Connection& conn, const QString& orderno);

// A signature's place as the window names it ("经理签字", ...).
QString levelCaption(const QString& level);
// One line per signature an archived copy carried: "经理签字 M001 2026.03.05 09:30 内容指纹相符".
QString signaturesText(const QVector<ArchivedSignature>& signatures);

// What the history needs of its window.
class HistoryView {
  public:
    virtual ~HistoryView() = default;
    virtual void showHistory(const History& history) = 0;
    virtual void showDocumentText(const QString& text) = 0;
    virtual void showComparison(const Comparison& comparison) = 0;
};

// The rules behind the history window: read once when opened, a document's text on its
// selection, the comparison of a version with the next on a double-click.
class ContractHistory {
  public:
    ContractHistory(db::Connection& conn, HistoryView& view) : conn_(conn), view_(view) {}

    void open(const QString& orderno);
    void selectDocument(int row);
    void openVersion(int row);
    const History& history() const { return history_; }

  private:
    db::Connection& conn_;
    HistoryView& view_;
    History history_;
};

}  // namespace contract_history
}  // namespace corvane
