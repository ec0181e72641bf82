#pragma once
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QString>
#include <optional>
#include <utility>

#include "data/contract_view.h"
#include "data/control_state.h"
#include "data/export_coverage.h"
#include "data/goods_import.h"
#include "data/header_edit.h"
#include "data/line_rules.h"
#include "data/totals.h"
#include "platform/db/connection.h"
#include "platform/db/key_list.h"
#include "platform/db/query.h"
#include "platform/db/table.h"

namespace corvane {

// A contract number in the one form the library stores and every statement binds:
// blank-padded to its column, whatever path made the number (drawn, typed, read).
QString storedOrderno(const QString& orderno);

// The data module: the three connections and every dataset of the module, created once
// when the library loads. Fixed queries take their text from the connection's catalog
// under their own name when they open.
class DataModule : public QObject {
    Q_OBJECT
  public:
    explicit DataModule(QObject* parent = nullptr);

    db::Connection dbOrd{QStringLiteral("dbOrd")};
    db::Connection dbOrdPub{QStringLiteral("dbOrdPub")};
    db::Connection OrdMISKer{QStringLiteral("OrdMISKer")};

    // dbOrdPub
    db::Query qrUnit{&dbOrdPub, QStringLiteral("qrUnit")};
    db::Query qrHscode{&dbOrdPub, QStringLiteral("qrHscode")};
    db::Query qrtrade_method{&dbOrdPub, QStringLiteral("qrtrade_method")};
    db::Query qrTrade_method_new{&dbOrdPub, QStringLiteral("qrTrade_method_new")};
    db::Query qrParameter{&dbOrdPub, QStringLiteral("qrParameter")};
    db::Query qrNotes{&dbOrdPub, QStringLiteral("qrNotes")};
    db::Query qrFactory{&dbOrdPub, QStringLiteral("qrFactory")};
    db::Query qrcorp{&dbOrdPub, QStringLiteral("qrcorp")};
    db::Query qrSign_picture{&dbOrdPub, QStringLiteral("qrSign_picture")};
    // OrdMISKer
    db::Query qrUsers{&OrdMISKer, QStringLiteral("qrUsers")};
    db::Query qrSalers{&OrdMISKer, QStringLiteral("qrSalers")};
    db::Query qrDepts{&OrdMISKer, QStringLiteral("qrDepts")};
    // dbOrd
    db::KeyList qrKey{&dbOrd, QStringLiteral("qrKey")};
    db::Query QrSourceNo{&dbOrd, QStringLiteral("QrSourceNo")};
    db::KeyList qrOrderList{&dbOrd, QStringLiteral("qrOrderList")};  // the contract search's list
    db::Query QrS_Master{&dbOrd, QStringLiteral("QrS_Master")};
    db::Query QrS_Detail{&dbOrd, QStringLiteral("QrS_Detail")};
    db::Query qrGeneral{&dbOrd, QStringLiteral("qrGeneral")};
    db::Table tbA{&dbOrd, QStringLiteral("tbA")};
    db::Table TbB{&dbOrd, QStringLiteral("TbB")};

    QString pending_orderno;

    // Binds tbA to the contract headers and TbB to their lines as tbA's detail, each in its
    // key order. Done when the module is made and again each time the library opens.
    void bindContractTables();

    // Deletes the reservation of pending_orderno.
    void prReleaseOrderno();
    // Value of a run-time parameter of qrParameter (code compared without case); 0 after
    // telling the user when the code is not set. An empty value is 0 without a word.
    double fGet_Parameter_value(const QString& code);
    // The same without a word: nothing when the code is not set.
    std::optional<double> parameterValue(const QString& code);

    // ---- Control state and save-or-discard guard (control_state.cpp) ----

    // Looks the user up in the kernel's user list, decides the main window's control state
    // and keeps can_sign and user_sign_password in the run state. The window applies it.
    ControlState prSetControlState();
    // The save-or-discard guard: false, after telling the user, while the header or a line is
    // being edited or changes wait to be sent; the command must then stop and leave them.
    bool saveOrDiscardGuard();
    // The guard, and false without a word when no contract is shown.
    bool prcheckTableState();

    // ---- Header rules (header_rules.cpp), shown through ContractView ----

    // The window the rules show the contract in; none while the rules run on their own.
    void setView(ContractView* view) { view_ = view; }
    ContractView* view() const { return view_; }

    // Header display rules: captions, names and the input lock of the contract shown.
    void tbAAfterOpen();
    void tbABeforeClose();
    void tbAAfterScroll();
    void qrKeyAfterOpen();
    // The user's name, or "无此人:" and the code when no user has it.
    QString fcUserName(const QString& code);
    // Moves qrUsers to the user with this code (without regard to case).
    bool fcLocateUser(const QString& code);

    // ---- Header editing rules (header_edit_rules.cpp), shown through HeaderEditView ----

    void setEditView(HeaderEditView* view) { editView_ = view; }
    void tbABeforeInsert();
    void tbANewRecord();
    void tbAnumcChange();
    void prReadSourceMaster();
    void tbABeforePost();
    void tbAAfterPost();
    void tbAAfterCancel();
    void tbABeforeDelete();
    void tbAAfterDelete();
    // Re-opens the key list and shows the contract orderno again (a save, a refresh, a
    // signature), or the last one when the list no longer has it.
    void prRefreshKeyList(const QString& orderno);
    // Shows the key list's current contract in the header unless it is shown already.
    void showKeyListContract();
    // Moves the key list to the first contract whose number begins with text; when none
    // does, to the last one. True when found. Moves the header only through the window's
    // key rules: showContract is the move that shows.
    bool locateKey(const QString& text);

    // ---- The contract shown (header_edit_rules.cpp) ----

    // The number of the contract the header shows, as the key list gives it (without
    // trailing blanks; storedOrderno pads it for a statement); empty with none shown.
    QString shownOrderno() const;
    // Whether the contract shown has an archived version, which the comparison command needs.
    // Asked once for each reading of the header, however many times the window asks: a move,
    // a refresh, a signature, an amendment or a switch of library reads the header again.
    // False with no contract shown or the connection closed; throws what the read throws.
    bool shownContractArchived();
    // What showContract does when no contract's number begins with the one asked for.
    enum class WhenMissing {
        ShowLast,   // the key list stays on its last contract, and that one is shown
        KeepShown,  // the key list goes back to where it was; the header never moved
    };
    // Moves the key list to the first contract whose number begins with orderno and shows
    // it in the header, with the change rules of the key list muted while it moves
    // (key_list_ready). True when one was found.
    bool showContract(const QString& orderno, WhenMissing missing = WhenMissing::ShowLast);
    // The server's clock.
    QDateTime fcServerNow();
    // Whether the number field takes typing (a new contract is being entered).
    bool keyEditable() const { return keyEditable_; }

    // Whether the contract shown holds changes that are not on the server yet: a header or
    // line being edited, or changes posted but not applied.
    bool hasUnsavedChanges() const;
    // Leaving with unsaved changes: save them all (throws what the save throws), or drop
    // them all and give a drawn number back.
    void saveContract();
    void abandonContract();

    // The three totals of the header, from its lines (the sums are in totals.cpp).
    void prTotalAmount();
    // What line `row` of TbB earns back and costs after it, as the totals count it (the
    // header's trade method and IsDrawback as they stand); nothing while incr_tax_rate is not
    // set or 0, which only the save reports.
    std::optional<LineCost> lineCostAt(int row);

    // ---- Line rules (line_rules.cpp), shown through LineView ----

    void setLineView(LineView* view) { lineView_ = view; }
    void TbBBeforeInsert();
    void TbBNewRecord();
    void TbBBeforeEdit();
    // The amount follows quantity and price; changed names the field just typed (none at a
    // post), which is refused when the amount would pass the largest number.
    void tbBQuantityChange(const QString& changed = QString());
    void prSyncDefault();
    void TbBAfterCancel();
    void TbBAfterDelete();

    // The input lock refuses a change where it starts: throws db::AbortError while
    // input_enabled is false.
    static void requireInputEnabled();
    // Whether the contract shown is locked against input: signed by a manager, applied for,
    // or written by another user.
    bool fcContractLocked();

    // ---- Goods import from the export contract (goods_import.cpp) ----

    // The line navigator's insert: false, after telling the user, without a contract or
    // export contract number; otherwise a new contract is saved first and the export
    // contract's lines are read into QrS_Detail, for the insert panel to show.
    bool DBNavigator4BeforeInsert();
    // Reads the lines of the shown contract's export contract into QrS_Detail.
    void prOpenExportLines();
    // Adds the export line under QrS_Detail's cursor as a new line, left being inserted.
    void DBGrid5DblClick(const ImportOptions& options);
    // Copies every export line whose goods number is not on the contract yet, straight to
    // the server, and reads the lines again; answers how many were copied.
    int btInsertAllClick(const ImportOptions& options);
    // Sets the price of every line to the export contract's purchase price of its goods
    // number, where that price is not 0.
    void btReadPriceClick();

    // ---- Export coverage (goods_import.cpp) ----

    // Reads again how far the purchase contracts cover the shown contract's export contract.
    void prReadExportCoverage();
    // The coverage of a goods number of the export contract as last read, the window's lines
    // counted as they stand now.
    coverage::GoodsCoverage exportCoverage(const QVariant& goodno);

    // ---- Standard notes (notes_rules.cpp) ----

    // Appends the current standard note to the contract's notes ("选择为说明") or to its
    // terms ("选择为条款").
    void btnote1Click();
    void btnote3Click();

  private:
    // Asks before that quantity of a goods number goes on the contract past the export
    // quantity; false when the user says no.
    bool confirmCoverage(const QVariant& goodno, double adding, bool leaveOutCurrent = false);
    // The typed quantity of the current line, checked against the export coverage.
    void checkTypedCoverage();
    coverage::Quantities windowQuantities();
    coverage::Quantities coverageExported_, coverageOthers_;
    QStringList coverageGoods_;  // the export goods numbers in the export lines' order
    std::optional<coverage::Quantities> windowQuantities_;  // cleared whenever TbB changes
    bool coverageMuted_ = false;  // while a line is copied after its question was asked

    void registerHeaderRules();
    void registerHeaderEditRules();
    void registerLineRules();
    void setKeyEditable(bool editable);
    // Refuses (with the module's message) a number that another contract already has.
    void requireFreeNumber(const QString& orderno);
    // Lines first, then the header, in one transaction.
    void applyContract();
    bool linesInSequenceOrder() const;
    // Refuses, silently, a command that writes to the server for a contract under the
    // input lock, a read-only library or no contract at all.
    void requireWritableContract();
    void appendNote(const QString& field);
    void prset_input_readonly(bool lock);

    ContractView* view_ = nullptr;
    LineView* lineView_ = nullptr;
    HeaderEditView* editView_ = nullptr;
    bool keyEditable_ = false;
    QHash<QString, double> parameterCache_;
    // The shown contract's number and whether it has an archived version, as last asked;
    // forgotten whenever tbA is read again.
    std::optional<std::pair<QString, bool>> shownArchived_;
    // UserName by UserID (without trailing blanks, case-folded), made when first asked.
    QHash<QString, QString> userNames_;
};

}  // namespace corvane
