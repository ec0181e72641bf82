/*
 * Reads the shown contract from the data module into the plain structures the contract report
 * prints, and drives one report form. readContract copies the current tbA header and the TbB lines
 * ordered by sequence. TfmPrint::prepare fills the report in two steps: prepareShared sets what
 * any contract of a run shares (company, unit and supplier lookups, compression, language), then
 * prepareContract sets the form, the contract and the signature picture. producer and writePdf lay
 * out whatever was prepared, so prepare must come first. Signature pictures are cached by signer
 * only while signatures_ points at a batch's map.
 */
#include "print/fmprint.h"

#include <QHash>
#include <algorithm>

#include "print/printer_choice.h"

namespace corvane::print {

namespace {

// An absent column gives an empty string instead of failing, so a query without that field still
// prints.
QString textOf(db::Dataset& ds, int row, const char* column) {
    const int f = ds.fieldIndex(QLatin1String(column));
    return f < 0 ? QString() : ds.rowValue(row, f).toString();
}

// Like textOf but keeps the raw value; an absent column gives a null QVariant.
QVariant valueOf(db::Dataset& ds, int row, const char* column) {
    const int f = ds.fieldIndex(QLatin1String(column));
    return f < 0 ? QVariant() : ds.rowValue(row, f);
}

// Code to name of a dictionary query's rows (codes without trailing blanks).
QHash<QString, QString> namesByCode(db::Dataset& ds, bool ignoreCase) {
    QHash<QString, QString> names;
    // A closed query gives an empty map, so every lookup answers empty and the report prints the
    // codes themselves.
    if (!ds.active()) return names;
    for (int r = 0; r < ds.recordCount(); ++r) {
        QString code = textOf(ds, r, "code").trimmed();
        // Lowercased keys mean a lookup must lowercase its code too, as the supplier lookup does;
        // for a duplicate code, insert keeps the last row's name.
        if (ignoreCase) code = code.toLower();
        names.insert(code, textOf(ds, r, "name").trimmed());
    }
    return names;
}

}  // namespace

PrintContract readContract(DataModule& dm) {
    PrintContract c;
    db::Table& a = dm.tbA;
    // Without a current header, a default contract with no lines is returned and TbB is not read.
    if (!a.active() || a.isEmpty()) return c;
    const auto text = [&a](const char* column) {
        return a.value(QLatin1String(column)).toString();
    };
    c.orderno = text("orderno");
    c.signSite = text("sign_site");
    // Only the date part is kept; a null value gives an invalid QDate.
    c.signDate = a.value(QStringLiteral("signdate")).toDateTime().date();
    c.fax = text("fax");
    c.telephone = text("telephone");
    c.supplier = text("supplier");
    c.tradeMethod = text("trade_method");
    c.comments = text("comments");
    c.generalTerms = text("general_terms");
    c.totalQuantity = a.value(QStringLiteral("total_quantity"));
    c.totalAmount = a.value(QStringLiteral("total_amount"));
    c.signDepartManager = text("sign_depart_manager").trimmed();
    c.signGeneralManager = text("sign_general_manager").trimmed();
    c.signChairman = text("sign_chairman").trimmed();
    // The checker's field counts as a signature here although it is not copied, so a contract
    // signed only by the checker still reads its fingerprint; with all four blank it stays empty.
    if (!c.signDepartManager.isEmpty() || !c.signGeneralManager.isEmpty() ||
        !c.signChairman.isEmpty() || !text("sign_checker").trimmed().isEmpty())
        c.signedFingerprint = readSignedFingerprint(dm.dbOrd, c.orderno);

    db::Table& b = dm.TbB;
    if (!b.active()) return c;
    // Each line is paired with its sequence so it can be sorted. A missing or non-numeric sequence
    // reads as 0, and stable_sort keeps the dataset's order among equal sequences, e.g. sequences
    // 2, 0, 2 print as the 0 line, then both 2 lines in row order.
    QList<std::pair<int, PrintLine>> lines;
    for (int r = 0; r < b.recordCount(); ++r) {
        PrintLine l;
        l.goodNo = textOf(b, r, "goodno");
        l.description = textOf(b, r, "chinese_description");
        l.unit = textOf(b, r, "unit");
        l.comments = textOf(b, r, "comments");
        l.isPrintGoodno = textOf(b, r, "IsPrint_Goodno");
        l.isPrintQuantity = textOf(b, r, "IsPrint_quantity");
        l.quantity = valueOf(b, r, "quantity");
        l.price = valueOf(b, r, "price");
        l.amount = valueOf(b, r, "amount");
        lines.append({valueOf(b, r, "sequence").toInt(), l});
    }
    std::stable_sort(lines.begin(), lines.end(),
                     [](const auto& x, const auto& y) { return x.first < y.first; });
    for (auto& [seq, l] : lines) c.lines.append(std::move(l));
    return c;
}

}  // namespace corvane::print

using namespace corvane::print;

TfmPrint::TfmPrint(corvane::DataModule* dm, QObject* parent) : QObject(parent), dm(dm) {
    setObjectName(QStringLiteral("fmPrint"));
}

void TfmPrint::readCompany() {
    corvane::db::Query& corp = dm->qrcorp;
    Company company;
    if (corp.active() && !corp.isEmpty()) {
        // Only the first company row is read. The company is set even when the query is empty, so
        // blank particulars replace those of an earlier run.
        corp.first();
        company.name = corp.value(QStringLiteral("name_ch")).toString().trimmed();
        company.address = corp.value(QStringLiteral("addr_ch")).toString().trimmed();
        company.bank = corp.value(QStringLiteral("order_bank")).toString().trimmed();
        company.tax = corp.value(QStringLiteral("order_tax")).toString().trimmed();
    }
    report_.setCompany(company);
}

QImage TfmPrint::signaturePicture(const PrintContract& c) {
    // The highest signer's picture; the finance checker's signature brings none.
    const QString signer = !c.signChairman.isEmpty()         ? c.signChairman
                           : !c.signGeneralManager.isEmpty() ? c.signGeneralManager
                                                             : c.signDepartManager;
    // The chairman outranks the general manager, who outranks the department manager: a contract
    // signed by the department manager and the chairman shows the chairman's picture.
    if (signer.isEmpty()) return {};
    // A batch reads each signer's picture once.
    if (signatures_) {
        const auto known = signatures_->constFind(signer);
        if (known != signatures_->constEnd()) return *known;
    }
    corvane::db::Query& q = dm->qrSign_picture;
    // The query is closed before setting the parameter so that open runs again for this signer.
    q.close();
    q.setParam(QStringLiteral("para1"), signer);
    q.open();
    // A signer with no picture row is not cached, so a batch queries for that signer again each
    // time.
    if (q.isEmpty()) return {};
    q.first();
    // Data that does not decode gives a null image, which hides the signature picture.
    const QImage picture = QImage::fromData(q.value(QStringLiteral("sign_picture")).toByteArray());
    if (signatures_) signatures_->insert(signer, picture);
    return picture;
}

void TfmPrint::prepare(const PrintOptions& options) {
    prepareShared(options);
    prepareContract(options);
}

void TfmPrint::prepareShared(const PrintOptions& options) {
    readCompany();
    // Unit codes match case-sensitively and factory codes case-insensitively.
    const QHash<QString, QString> units = namesByCode(dm->qrUnit, false);
    const QHash<QString, QString> factories = namesByCode(dm->qrFactory, true);
    // The lambdas capture the maps by value, so the lookups keep working after this returns; an
    // unknown code answers empty.
    report_.setUnitLookup([units](const QString& code) { return units.value(code); });
    report_.setSupplierLookup(
        [factories](const QString& code) { return factories.value(code.toLower()); });
    report_.setCompression(options.compressPercent);
    report_.setChinese(options.chinese);
}

void TfmPrint::prepareContract(const PrintOptions& options) {
    const PrintContract contract = readContract(*dm);
    report_.setForm(formForTradeMethod(contract.tradeMethod));
    report_.setContract(contract);
    // With printSign off a null image is passed and no picture is queried.
    report_.setSignature(options.printSign ? signaturePicture(contract) : QImage());
}

corvane::report::Producer TfmPrint::producer() {
    // The producer captures this, so it is valid only while the form lives; each call runs the
    // report, which counts the pages before the shown layout.
    return [this](QPaintDevice& device) { return report_.run(device); };
}

bool TfmPrint::writePdf(const QString& path) {
    // The PDF uses the report's page size and the same producer the preview uses.
    return corvane::report::writePdf(path, report_.report().pageSize, producer());
}

void TfmPrint::releasePrinterChoice() {
    // Static because the choice is shared by all reports of the module, not held per form.
    corvane::print::releasePrinterChoice();
}
