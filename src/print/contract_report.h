#pragma once
#include <QDate>
#include <QImage>
#include <QList>
#include <QString>
#include <QVariant>
#include <functional>

#include "platform/report/layout.h"
#include "platform/report/report.h"

class QPaintDevice;

namespace corvane::print {

// One goods line as the report prints it.
struct PrintLine {
    QString goodNo, description, unit, comments, isPrintGoodno, isPrintQuantity;
    QVariant quantity, price, amount;
};

// The contract header and its lines in sequence order.
struct PrintContract {
    QString orderno, signSite, fax, telephone, supplier, tradeMethod, comments, generalTerms;
    QDate signDate;
    QVariant totalQuantity, totalAmount;
    QString signDepartManager, signGeneralManager, signChairman;
    QString signedFingerprint;  // of the content the latest signature covers; none unsigned
    QList<PrintLine> lines;
};

// The buyer company's particulars.
struct Company {
    QString name, address, bank, tax;
};

enum class ContractForm { Purchase, Process, Proxy };
// "B" and "G" are processing, "H" agency export, anything else purchase and sale.
ContractForm formForTradeMethod(const QString& tradeMethod);

// SetRichtextHeight: a free-text block's height in layout units for n lines with the
// reference label's height h and a compression of percent.
int blockHeight(int percent, int lines, int referenceHeight);

// The contract report: page header, one detail band per goods line, summary, other terms and
// page footer, in three forms. Built once; each run prints the contract set last.
class ContractReport {
  public:
    ContractReport();

    report::Report& report() { return report_; }

    void setContract(const PrintContract& contract) { contract_ = contract; }
    const PrintContract& contract() const { return contract_; }
    // Names by code; an empty answer prints the code itself.
    void setUnitLookup(std::function<QString(const QString&)> f) { unitName_ = std::move(f); }
    void setSupplierLookup(std::function<QString(const QString&)> f) {
        supplierName_ = std::move(f);
    }
    void setCompany(const Company& company);
    void setForm(ContractForm form);
    // A null image hides the signature picture.
    void setSignature(const QImage& picture);
    void setCompression(int percent) { percent_ = percent; }
    void setChinese(bool chinese) { chinese_ = chinese; }

    // Lays the report out for the device: a first run counts the pages for the footer's
    // page total, the second is the one shown.
    report::Document run(QPaintDevice& device);
    // The same with any measurer (for tests without a device).
    report::Document run(const report::Measurer& measurer);

    bool summaryPrinted() const { return summaryPrinted_; }

  private:
    void build();
    void QuickRep2BeforePrint();
    void QRBand2BeforePrint(report::Band& band);
    void QRBand4BeforePrint(report::Band& band, report::BandContext& ctx);
    void QRBand5BeforePrint(report::Band& band, report::BandContext& ctx);
    void QRBand5AfterPrint() { summaryPrinted_ = true; }
    void ChildBand1BeforePrint(report::Band& band, report::BandContext& ctx);
    void QRBand7BeforePrint(report::Band& band);
    void SetRichtextHeight(report::Element& block, const report::Measurer& m);
    QString supplierName() const;

    report::Report report_;
    PrintContract contract_;
    std::function<QString(const QString&)> unitName_, supplierName_;
    ContractForm form_ = ContractForm::Purchase;
    int percent_ = 5;
    bool chinese_ = true;
    bool summaryPrinted_ = false;
};

}  // namespace corvane::print
