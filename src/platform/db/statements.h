#pragma once
#include <QLatin1String>
#include <QString>
#include <array>

// Names of the statements the catalogs hold. Code that asks a catalog for a statement
// names it through these constants, so a misspelt name fails to compile instead of failing
// at run time on one engine.
namespace corvane::db::stmt {

// Fixed queries of the data module, named as the datasets that run them.
inline constexpr QLatin1String qrUnit{"qrUnit"};
inline constexpr QLatin1String qrHscode{"qrHscode"};
inline constexpr QLatin1String qrtrade_method{"qrtrade_method"};
inline constexpr QLatin1String qrTrade_method_new{"qrTrade_method_new"};
inline constexpr QLatin1String qrParameter{"qrParameter"};
inline constexpr QLatin1String qrNotes{"qrNotes"};
inline constexpr QLatin1String qrFactory{"qrFactory"};
inline constexpr QLatin1String qrcorp{"qrcorp"};
inline constexpr QLatin1String qrSign_picture{"qrSign_picture"};
inline constexpr QLatin1String qrUsers{"qrUsers"};
inline constexpr QLatin1String qrSalers{"qrSalers"};
inline constexpr QLatin1String qrDepts{"qrDepts"};
inline constexpr QLatin1String QrS_Master{"QrS_Master"};
inline constexpr QLatin1String QrS_Detail{"QrS_Detail"};

// Single statements run on a connection.
inline constexpr QLatin1String releaseOrderno{"releaseOrderno"};
inline constexpr QLatin1String ordernoExists{"ordernoExists"};
// Reservations of a number whatever its 6th character (the export contract's kind letter,
// set after the draw), other than the workstation's own: :number and :own without it.
inline constexpr QLatin1String ordernoReserved{"ordernoReserved"};
inline constexpr QLatin1String serverNow{"serverNow"};
inline constexpr QLatin1String salerDept{"salerDept"};
// The record of a number given back: the reservation of :orderno copied to orderno_released
// with the server's time, unless a contract holds the number whatever its 6th character (a
// save gives its reservation back too). Runs before releaseOrderno, in its transaction.
inline constexpr QLatin1String recordReleasedOrderno{"releaseOrderno.record"};

// The number ledger (corvane-db numbers), one library at a time: the numbers whose part after
// character 6, without trailing blanks, lies from :tail_from to :tail_to, among the contracts
// (orderno), the reservations (orderno, user_code, host, issued) and the release records
// (orderno, user_code, host, issued, released); and the highest serial issued per period
// group from :period_from to :period_to (period, serial).
inline constexpr QLatin1String ledgerContracts{"ledger.contracts"};
inline constexpr QLatin1String ledgerReserved{"ledger.reserved"};
inline constexpr QLatin1String ledgerReleased{"ledger.released"};
inline constexpr QLatin1String ledgerSerials{"ledger.serials"};

// A signature, one transaction: the header's update for the signer's level (signature,
// pending letter, log line), written only while the stored contract still holds the
// approval state the signer was shown (:read_* values, compared without trailing blanks,
// null as blank), and the notice to the contract's inputer.
inline constexpr QLatin1String signChecker{"sign.checker"};
inline constexpr QLatin1String signChairman{"sign.chairman"};
inline constexpr QLatin1String signGeneralManager{"sign.generalManager"};
inline constexpr QLatin1String signDepartManager{"sign.departManager"};
inline constexpr QLatin1String signNotice{"sign.notice"};

// Fingerprints of signatures (contract_signature in the schemas). signFingerprint records a
// signature at :level (depart_manager, checker, general_manager, chairman) by :signer with
// the fingerprint the server computes of the stored contract :orderno and the server's
// time; it runs in the signature's own transaction. signatureCheck reads the standing
// signatures of :orderno: level, signer, signed_at, has_fingerprint and matches (1 or 0).
// signatureMismatches lists every standing signature whose contract no longer matches its
// fingerprint: orderno, level, signer, signed_at.
inline constexpr QLatin1String signFingerprint{"sign.fingerprint"};
inline constexpr QLatin1String signatureCheck{"signature.check"};
inline constexpr QLatin1String signatureMismatches{"signature.mismatches"};
// The fingerprint of the latest signature of :orderno that has one (none: no row).
inline constexpr QLatin1String signedFingerprint{"signature.fingerprint"};

// The versions of a contract a reader compares: the stored header (versionHeader) and lines
// (versionLines, in number order) of :orderno; its archived copies, newest first
// (versionArchives: archive_no, archived, archived_by, total_amount and the signatures it
// carried); and one archived copy's header and lines (:archive_no). The columns are the same
// in the current and the archived statements, in the same order.
inline constexpr QLatin1String versionHeader{"version.header"};
inline constexpr QLatin1String versionLines{"version.lines"};
inline constexpr QLatin1String versionArchives{"version.archives"};
inline constexpr QLatin1String versionArchivedHeader{"version.archivedHeader"};
inline constexpr QLatin1String versionArchivedLines{"version.archivedLines"};
// A contract's history: the signatures its archived copies carried (historySignatures:
// archive_no, level, signer, signed_at, has_fingerprint 1 or 0, fingerprint; newest copy
// first, in the order they were given) and the change documents of its applications
// (historyDocuments: created, user_name, backup_n, archive_no, document; newest first), of
// :orderno.
inline constexpr QLatin1String historySignatures{"history.signatures"};
inline constexpr QLatin1String historyDocuments{"history.documents"};
// The fingerprint of each archived copy of :orderno, made as the contract's own is (the same
// canonical text) from the archive rows of that archive number: archive_no, fingerprint
// (null for a copy without its header row); newest first.
inline constexpr QLatin1String historyFingerprints{"history.fingerprints"};

// The version of a contract library's schema: whether its table is there (a count), and the
// version it holds. The module starts on a library of contractSchemaVersion or later only.
inline constexpr QLatin1String schemaVersionTable{"schema.versionTable"};
inline constexpr QLatin1String schemaVersion{"schema.version"};
inline constexpr int contractSchemaVersion = 3;

// Fragments of the contract search's list: the select, the key list's from and scope
// clause, one clause for each condition ticked, the key list's order. Each condition's
// value is bound; the dates as the start of the from-day and of the day after the to-day.
inline constexpr QLatin1String qrOrderListSelect{"qrOrderList.select"};
inline constexpr QLatin1String qrOrderListInputFrom{"qrOrderList.inputFrom"};
inline constexpr QLatin1String qrOrderListInputTo{"qrOrderList.inputTo"};
inline constexpr QLatin1String qrOrderListNumc{"qrOrderList.numc"};
inline constexpr QLatin1String qrOrderListTradeMethod{"qrOrderList.tradeMethod"};
inline constexpr QLatin1String qrOrderListSupplier{"qrOrderList.supplier"};

// Fragments the key list and the export contract list are assembled from.
inline constexpr QLatin1String qrKeySelect{"qrKey.select"};
inline constexpr QLatin1String qrKeyFrom{"qrKey.from"};
inline constexpr QLatin1String qrKeyWhereC{"qrKey.whereC"};
inline constexpr QLatin1String qrKeyWhereD{"qrKey.whereD"};
inline constexpr QLatin1String qrKeyWhereS{"qrKey.whereS"};
inline constexpr QLatin1String qrKeyOrder{"qrKey.order"};
// The key list read a page at a time (select + from + where + one of these): how many rows
// it has; the rows after or before the row of :anchor (its stored number) in the list's
// order, which with the number's tie-break is a total one; the list's order reversed, for
// the rows at its end; a page (:page_rows rows from :skip); the first row whose number
// without leading blanks begins with :prefix (:prefix_length characters, every such number
// sorting below :prefix_end). Each is a seek in the key list's index.
inline constexpr QLatin1String qrKeyCount{"qrKey.count"};
inline constexpr QLatin1String qrKeyAfter{"qrKey.after"};
inline constexpr QLatin1String qrKeyBefore{"qrKey.before"};
inline constexpr QLatin1String qrKeyTie{"qrKey.tie"};
inline constexpr QLatin1String qrKeyReverse{"qrKey.reverse"};
inline constexpr QLatin1String qrKeyPage{"qrKey.page"};
inline constexpr QLatin1String qrKeyPrefix{"qrKey.prefix"};
inline constexpr QLatin1String QrSourceNoSelect{"QrSourceNo.select"};
inline constexpr QLatin1String QrSourceNoOrder{"QrSourceNo.order"};

// Fragments of "add all goods": the export contract's lines not yet on the purchase
// contract, copied in one statement. The price and comment fragments (both a column list
// part and a value part) go in only when their check box is ticked.
inline constexpr QLatin1String insertAllInto{"insertAll.into"};
inline constexpr QLatin1String insertAllPriceColumns{"insertAll.priceColumns"};
inline constexpr QLatin1String insertAllCommentColumn{"insertAll.commentColumn"};
inline constexpr QLatin1String insertAllSelect{"insertAll.select"};
inline constexpr QLatin1String insertAllPriceValues{"insertAll.priceValues"};
inline constexpr QLatin1String insertAllCommentValue{"insertAll.commentValue"};
inline constexpr QLatin1String insertAllFrom{"insertAll.from"};
// Quantities on the purchase contracts of an export contract, by goods number, leaving out
// one contract (the one in the window, whose lines are counted as they stand there): the
// trimmed number, then the quantity.
inline constexpr QLatin1String exportCoverage{"exportCoverage"};
// The export quantity of each goods number of an export contract, in the order of their first
// lines: the trimmed number, then the quantity.
inline constexpr QLatin1String exportQuantities{"exportQuantities"};

// Server procedures. A server engine calls procedure NAME through the statement
// "proc.NAME"; the embedded engine runs them as code and has no such statements.
inline constexpr QLatin1String get_next_orderno_n{"get_next_orderno_n"};
inline constexpr QLatin1String order_update_compare{"order_update_compare"};
inline constexpr QLatin1String order_update_archieve{"order_update_archieve"};
inline constexpr QLatin1String get_password_display{"get_password_display"};
// Where the server checks the signer itself (PostgreSQL): the signature dialog's check on the
// kernel connection (@user_code, @password; @accepted 1 or 0), and the signature written in
// the caller's transaction on the contract connection (@level "checker", "chairman",
// "general_manager" or "depart_manager"; the signer's @user_code and @password; @log_line;
// the @read_* values of the signing update; the notice's @title, @fromwho, @content and
// @userid; @updated the contracts written, 0 when changed meanwhile). A wrong password is
// refused with the server's "密码不对!" and nothing written.
inline constexpr QLatin1String sign_password_check{"sign_password_check"};
inline constexpr QLatin1String sign_contract{"sign_contract"};

inline QString procedureCall(const QString& procedure) {
    return QStringLiteral("proc.") + procedure;
}

inline constexpr std::array statements{
    qrUnit,
    qrHscode,
    qrtrade_method,
    qrTrade_method_new,
    qrParameter,
    qrNotes,
    qrFactory,
    qrcorp,
    qrSign_picture,
    qrUsers,
    qrSalers,
    qrDepts,
    QrS_Master,
    QrS_Detail,
    releaseOrderno,
    ordernoExists,
    ordernoReserved,
    serverNow,
    salerDept,
    recordReleasedOrderno,
    ledgerContracts,
    ledgerReserved,
    ledgerReleased,
    ledgerSerials,
    signChecker,
    signChairman,
    signGeneralManager,
    signDepartManager,
    signNotice,
    signFingerprint,
    signatureCheck,
    signatureMismatches,
    signedFingerprint,
    versionHeader,
    versionLines,
    versionArchives,
    versionArchivedHeader,
    versionArchivedLines,
    historySignatures,
    historyDocuments,
    historyFingerprints,
    schemaVersionTable,
    schemaVersion,
    qrOrderListSelect,
    qrOrderListInputFrom,
    qrOrderListInputTo,
    qrOrderListNumc,
    qrOrderListTradeMethod,
    qrOrderListSupplier,
    qrKeySelect,
    qrKeyFrom,
    qrKeyWhereC,
    qrKeyWhereD,
    qrKeyWhereS,
    qrKeyOrder,
    qrKeyCount,
    qrKeyAfter,
    qrKeyBefore,
    qrKeyTie,
    qrKeyReverse,
    qrKeyPage,
    qrKeyPrefix,
    QrSourceNoSelect,
    QrSourceNoOrder,
    insertAllInto,
    insertAllPriceColumns,
    insertAllCommentColumn,
    insertAllSelect,
    insertAllPriceValues,
    insertAllCommentValue,
    insertAllFrom,
    exportCoverage,
    exportQuantities,
};
inline constexpr std::array procedures{get_next_orderno_n,    order_update_compare,
                                       order_update_archieve, get_password_display,
                                       sign_password_check,   sign_contract};

}  // namespace corvane::db::stmt
