/*
 * Builds a printed export contract as a banded report and fills it from the contract held by
 * ContractReport. build creates every band once: a page header with the company name, an emblem
 * drawn in code and the column titles, a detail band per goods line, a summary with totals, the
 * amount in words and remarks, a child band for the general terms, and a footer with both parties,
 * the signature picture and page numbering. The texts of all three contract forms are added side
 * by side, and setForm shows one set. At print time the beforePrint callbacks copy values from
 * contract_ into elements looked up by name and resize rows to their wrapped text. run lays out
 * twice so the footer can show the page total.
 */
#include "print/contract_report.h"

#include <QPainter>
#include <cmath>

#include "data/signature_check.h"
#include "platform/report/device.h"
#include "platform/report/format.h"
#include "print/upper_amount.h"

namespace corvane::print {

using report::Band;
using report::BandContext;
using report::BandKind;
using report::Element;
using report::ElementKind;
using report::FontSpec;
using report::mm;
using report::mmRect;

namespace {

const QString kSong = QStringLiteral("宋体");
const QString kArial = QStringLiteral("Arial");
const FontSpec kSong7{kSong, 7, false};
const FontSpec kSong9b{kSong, 9, true};
const FontSpec kSong11b{kSong, 11, true};
const FontSpec kArial9b{kArial, 9, true};
const FontSpec kArial11b{kArial, 11, true};
const FontSpec kArial12b{kArial, 12, true};

// The reference labels of the block sizing rule: type and height in layout units.
const FontSpec kRefChinese = kSong9b;
constexpr int kRefChineseHeight = 19;
const FontSpec kRefLatin = kArial9b;
constexpr int kRefLatinHeight = 20;

// kRowTop is where the column-title row starts in the header and kRowHeight is the minimum goods
// row; the table runs from kLeft for kWidth mm, so its right edge is at 187.8.
constexpr double kRowTop = 43.2, kRowHeight = 7.4, kLeft = 1.7, kWidth = 186.1;
// No goods row is taller than a page: the height a row's values may wrap into when the row
// is sized to hold them.
constexpr double kRowHeightLimit = mm(297);
// X positions of the five inner column rules of the goods table; the totals row keeps only the
// rules around the quantity and amount columns.
const double kGrid[] = {30.9, 99.3, 119.8, 138.2, 159.6};
const double kTotalsGrid[] = {99.3, 119.8, 159.6};

// A single-line text starting at (x, y), left-aligned, with an optional fixed value.
Element text(const QString& name, double x, double y, const FontSpec& font,
             const QString& value = {}) {
    return {name, ElementKind::Text, mmRect(x, y, 0, 0), font, Qt::AlignLeft, value};
}
// A text aligned in the span from x to right.
Element spanText(const QString& name, double x, double right, double y, const FontSpec& font,
                 Qt::Alignment align) {
    return {name, ElementKind::Text, mmRect(x, y, right - x, 0), font, align};
}
// A value printed from x to right and down to bottom: what does not fit shrinks, then wraps in
// that height (layout.h, fitText). A bottom at y is one line.
Element box(const QString& name, double x, double right, double y, const FontSpec& font,
            double bottom = 0, Qt::Alignment align = Qt::AlignLeft) {
    return {name, ElementKind::Text, mmRect(x, y, right - x, std::max(0.0, bottom - y)), font,
            align};
}
// Outlines the rectangle with pen width pen; the footer uses 3 for its two party boxes.
Element frame(const QString& name, double x, double y, double w, double h, double pen = 1) {
    return {name, ElementKind::Frame, mmRect(x, y, w, h), {}, Qt::AlignLeft, {}, pen};
}
Element vrule(double x, double y, double h) {
    return {QString(), ElementKind::Rule, mmRect(x, y, 0, h)};
}
Element hrule(double x, double y, double w) {
    return {QString(), ElementKind::Rule, mmRect(x, y, w, 0)};
}
// Block elements start in the Chinese reference font with height 0; SetRichtextHeight resets their
// font and height before each print.
Element block(const QString& name, double x, double y, double w) {
    return {name, ElementKind::Block, mmRect(x, y, w, 0), kRefChinese};
}

// The company emblem: 63 x 63 dots, one bit per dot.
QImage emblem() {
    // Every dot is tested against three shapes around the centre (31, 31): a ring at distance 27
    // to 31, a diamond band at city-block distance 13 to 18, and a bar 25 dots wide and 5 high.
    // Colour index 1 is black, and index 0, the fill, is white.
    QImage img(63, 63, QImage::Format_Mono);
    img.fill(0);
    for (int y = 0; y < 63; ++y)
        for (int x = 0; x < 63; ++x) {
            const double r = std::hypot(x - 31, y - 31);
            const bool ring = r >= 27 && r <= 31;
            const bool diamond = std::abs(x - 31) + std::abs(y - 31) <= 18 &&
                                 std::abs(x - 31) + std::abs(y - 31) >= 13;
            const bool bar = std::abs(y - 31) <= 2 && std::abs(x - 31) <= 12;
            img.setPixel(x, y, ring || diamond || bar ? 1 : 0);
        }
    img.setColor(0, qRgb(255, 255, 255));
    img.setColor(1, qRgb(0, 0, 0));
    return img;
}

// Texts and x positions of one contract form; every entry is added to the bands, and suffix keeps
// their element names distinct.
struct FormTexts {
    const char* suffix;
    const char* title;
    const char* number;
    const char* declaration;
    const char* left;
    const char* right;
    double titleX, numberX, rightX;
};

// setForm relies on this order: entry i is shown when the form's integer value equals i.
const FormTexts kForms[] = {
    {"purchase", "出口产品购销合同", "需方合同号：",
     "根据<<中华人民共和国合同法>>的规定，经双方协商一致，签定本合同。",
     "需      方:", "供     方:", 73.7, 134.8, 131.4},
    {"process", "出口产品加工合同", "委托合同号：",
     "根据<<中华人民共和国合同法>>的规定，经双方协商一致，签定本合同。",
     "委  托  方:", "加   工    方:", 73.7, 134.8, 128.1},
    {"proxy", "代理出口协议书", "协议书号：",
     "甲乙双方经协商一致，达成以下代理出口协议，由乙方委托甲方出口有关产品。",
     "甲     方:", "乙     方:", 75.8, 136.5, 131.4},
};

// Example: prefix Title and the proxy entry give Title_proxy; build and setForm both form names
// this way.
QString formName(const char* prefix, const FormTexts& f) {
    return QString::fromLatin1(prefix) + QLatin1Char('_') + QString::fromLatin1(f.suffix);
}

// Surrounding spaces and case are ignored: " y " counts as yes, "YES" does not.
bool isYes(const QString& flag) {
    return flag.trimmed().toUpper() == QStringLiteral("Y");
}

// An invalid or null value prints as nothing rather than as zero.
QString numberText(const QVariant& v, const QString& pattern) {
    if (!v.isValid() || v.isNull()) return QString();
    return report::formatNumber(v.toDouble(), pattern);
}

}  // namespace

// Codes B and G choose the processing form and H the proxy form; any other code, empty included,
// chooses the purchase form. Input is trimmed and upper-cased first, so " g" also chooses Process.
ContractForm formForTradeMethod(const QString& tradeMethod) {
    const QString code = tradeMethod.trimmed().toUpper();
    if (code == QStringLiteral("B") || code == QStringLiteral("G")) return ContractForm::Process;
    if (code == QStringLiteral("H")) return ContractForm::Proxy;
    return ContractForm::Purchase;
}

// Shrinks the reference height by percent, multiplies by the line count and rounds, then adds one.
// Example: percent 20, 3 lines, height 19 gives 80 × 3 × 19 / 100 = 45.6, rounded to 46, so the
// result is 47. No lines give 1, and a negative reference height counts by its magnitude.
int blockHeight(int percent, int lines, int referenceHeight) {
    if (lines <= 0) return 1;
    return int(std::lround((100.0 - percent) * lines * std::abs(referenceHeight) / 100.0)) + 1;
}

ContractReport::ContractReport() {
    build();
}

void ContractReport::build() {
    report::Report& r = report_;
    r.beforeReport = [this] { QuickRep2BeforePrint(); };

    Band& h = r.pageHeader;
    // The full height reaches the bottom of the column-title row: 43.2 + 7.4 = 50.6 mm.
    h = {QStringLiteral("QRBand2"), BandKind::PageHeader, mm(kRowTop + kRowHeight)};
    Element logo{QStringLiteral("QRImage1"), ElementKind::Picture, mmRect(13.5, 5.9, 14.2, 14.4)};
    logo.picture = emblem();
    h.add(logo);
    h.add(spanText(QStringLiteral("QRLabel1"), 29.8, 29.8 + 134.2, 3.4,
                   {QStringLiteral("隶书"), 18, true}, Qt::AlignHCenter));
    // Every form's title, number caption and declaration are added here; setForm later hides all
    // but one set.
    for (const FormTexts& f : kForms) {
        h.add(text(formName("Title", f), f.titleX, 13.5, {QStringLiteral("仿宋_GB2312"), 15, true},
                   QString::fromUtf8(f.title)));
        h.add(text(formName("No", f), f.numberX, 16.3, kArial9b, QString::fromUtf8(f.number)));
        h.add(text(formName("declare", f), 1.5, 30.9, kArial9b, QString::fromUtf8(f.declaration)));
    }
    // The number and the date may use the width up to the table's right edge.
    h.add(box(QStringLiteral("orderno"), 159.0, kLeft + kWidth, 16.3, kArial9b));
    h.add(hrule(159.0, 20.7, 20.3));
    h.add(text(QStringLiteral("QRLabel5"), 11.6, 24.1, kArial9b, QStringLiteral("签约地点：")));
    h.add(box(QStringLiteral("sign_site"), 30.3, 30.3 + 45.0, 23.7, kArial9b));
    h.add(hrule(30.3, 28.2, 45.0));
    h.add(text(QStringLiteral("QRLabel6"), 137.6, 23.5, kArial9b, QStringLiteral("签约日期：")));
    h.add(box(QStringLiteral("SignDate"), 159.0, kLeft + kWidth, 23.5, kArial9b));
    h.add(hrule(159.0, 28.2, 20.3));
    h.add(text(QStringLiteral("QRLabel7"), 4.2, 37.0, kArial11b,
               QStringLiteral("产品名称，规格，数量，金额，供货时间及数量:")));
    h.add(frame(QStringLiteral("QRShape1"), kLeft, kRowTop, kWidth, kRowHeight));
    for (double x : kGrid) h.add(vrule(x, kRowTop, kRowHeight));
    const double edges[] = {kLeft, 30.9, 99.3, 119.8, 138.2, 159.6, kLeft + kWidth};
    const char* titles[] = {"项目", "品名  规格", "数量", "单位", "单价", "金额"};
    // Six titles are centred between seven edges: title i spans edges[i] to edges[i + 1], which
    // are kGrid plus the table's outer sides.
    for (int i = 0; i < 6; ++i)
        h.add(spanText(QStringLiteral("colTitle%1").arg(i + 1), edges[i], edges[i + 1], 44.9,
                       kArial11b, Qt::AlignHCenter))
            .text = QString::fromUtf8(titles[i]);
    h.beforePrint = [this](Band& b, BandContext&) { QRBand2BeforePrint(b); };

    Band& d = r.detail;
    d = {QStringLiteral("QRBand4"), BandKind::Detail, mm(kRowHeight)};
    d.add(frame(QStringLiteral("QRShape2"), kLeft, 0, kWidth, kRowHeight));
    // The rules are named gridRule so QRBand4BeforePrint can find them and stretch them to the
    // row's height.
    for (double x : kGrid) d.add(vrule(x, 0, kRowHeight)).name = QStringLiteral("gridRule");
    // The row's values keep half a millimetre from the grid's rules.
    d.add(box(QStringLiteral("GoodNo"), 3.8, kGrid[0] - 0.5, 2.1, kSong9b));
    // The description is a block at its own width; QRBand4BeforePrint wraps it and sets its height
    // from the line count.
    d.add(block(QStringLiteral("chinese_description"), 32.2, 2.1, 66.7)).font = kSong9b;
    d.add(box(QStringLiteral("Quantity"), kGrid[1] + 0.5, 118.8, 2.1, kSong9b, 0, Qt::AlignRight));
    d.add(box(QStringLiteral("unitName"), 122.8, kGrid[3] - 0.5, 2.1, kSong9b));
    d.add(box(QStringLiteral("price"), kGrid[3] + 0.5, 157.9, 2.1, kSong9b, 0, Qt::AlignRight));
    d.add(box(QStringLiteral("amount"), kGrid[4] + 0.5, 186.7, 2.1, kSong9b, 0, Qt::AlignRight));
    // The remarks box sits under the goods row; QRBand4BeforePrint moves it down by the row's
    // growth and hides it when a line has no remarks.
    d.add(frame(QStringLiteral("QRShape3"), kLeft, 7.2, kWidth, 8.0));
    d.add(text(QStringLiteral("QRLabel16"), 7.0, 9.7, kArial9b, QStringLiteral("交货日期/说明")));
    d.add(block(QStringLiteral("comments"), 38.1, 9.3, kLeft + kWidth - 38.1 - 1.0));
    d.beforePrint = [this](Band& b, BandContext& ctx) { QRBand4BeforePrint(b, ctx); };

    Band& s = r.summary;
    // 21.2 mm is where the remarks block starts; QRBand5BeforePrint then sets the band's height to
    // the block's bottom.
    s = {QStringLiteral("QRBand5"), BandKind::Summary, mm(21.2)};
    s.add(frame(QStringLiteral("QRShape4"), kLeft, 0.4, kWidth, kRowHeight));
    for (double x : kTotalsGrid) s.add(vrule(x, 0.4, kRowHeight));
    s.add(text(QStringLiteral("QRLabel17"), 77.9, 3.2, kArial9b, QStringLiteral("合计")));
    s.add(box(QStringLiteral("total_quantity"), kTotalsGrid[0] + 0.5, 118.8, 2.8, kSong9b, 0,
              Qt::AlignRight));
    s.add(box(QStringLiteral("total_amount"), kTotalsGrid[2] + 0.5, 186.7, 2.8, kSong9b, 0,
              Qt::AlignRight));
    s.add(frame(QStringLiteral("QRShape5"), kLeft, 7.4, kWidth, kRowHeight));
    s.add(
        text(QStringLiteral("QRLabel18"), 8.5, 9.7, kArial9b, QStringLiteral("合计(人民币大写)")));
    s.add(box(QStringLiteral("qrUpperAmount"), 35.1, kLeft + kWidth - 1.0, 9.5, kSong9b));
    s.add(text(QStringLiteral("QRLabel19"), 2.5, 16.1, kSong11b, QStringLiteral("其他说明:")));
    s.add(block(QStringLiteral("comments"), 10.4, 21.2, kLeft + kWidth - 10.4 - 1.0));
    s.beforePrint = [this](Band& b, BandContext& ctx) { QRBand5BeforePrint(b, ctx); };
    s.afterPrint = [this](Band&, BandContext&) { QRBand5AfterPrint(); };

    Band& c = r.child;
    // 6.3 mm reaches the top of the terms block; ChildBand1BeforePrint sets the actual height.
    c = {QStringLiteral("ChildBand1"), BandKind::Child, mm(6.3)};
    c.add(text(QStringLiteral("QRLabel20"), 2.3, 1.3, kSong11b, QStringLiteral("其他条款：")));
    c.add(block(QStringLiteral("general_terms"), 3.0, 6.3, kLeft + kWidth - 3.0 - 1.0));
    c.beforePrint = [this](Band& b, BandContext& ctx) { ChildBand1BeforePrint(b, ctx); };

    Band& f = r.pageFooter;
    f = {QStringLiteral("QRBand7"), BandKind::PageFooter, mm(50.2)};
    f.add(frame(QStringLiteral("QRShape6"), kLeft, 1.7, 96.5, 37.5, 3));
    f.add(frame(QStringLiteral("QRShape7"), 98.0, 1.7, 88.7, 37.5, 3));
    // The party captions come per form, like the header's texts, and setForm shows or hides them.
    for (const FormTexts& t : kForms) {
        f.add(text(formName("Side_A", t), 29.8, 3.8, kArial12b, QString::fromUtf8(t.left)));
        f.add(text(formName("Side_B", t), t.rightX, 3.8, kArial12b, QString::fromUtf8(t.right)));
    }
    // The buyer's particulars keep left of the signature picture down to its foot (27.9) and
    // within the box below it; each may take the room down to the next line's top.
    constexpr double kPictureLeft = 71.3, kBuyerRight = kLeft + 96.5 - 1.0;
    f.add(box(QStringLiteral("qrSign6"), 4.2, kPictureLeft - 0.3, 11.0, kSong9b, 16.3));
    f.add(box(QStringLiteral("QRLabel2"), 4.2, kPictureLeft - 0.3, 16.3, kSong9b, 22.4));
    f.add(text(QStringLiteral("QRLabel8"), 4.2, 22.4, kSong9b, QStringLiteral("传真：")));
    f.add(box(QStringLiteral("fax"), 15.7, 39.8 - 0.5, 22.4, kSong9b, 28.6));
    f.add(text(QStringLiteral("QRLabel9"), 39.8, 22.6, kSong9b, QStringLiteral("电话：")));
    f.add(box(QStringLiteral("telephone"), 51.6, kPictureLeft - 0.3, 22.6, kSong9b, 28.6));
    f.add(text(QStringLiteral("QRLabel11"), 4.4, 28.6, kSong9b, QStringLiteral("开户行及帐号：")));
    f.add(box(QStringLiteral("QRLabel12"), 29.8, kBuyerRight, 28.6, kSong9b, 33.7));
    f.add(text(QStringLiteral("QRLabel13"), 4.4, 33.7, kSong9b, QStringLiteral("税号:")));
    f.add(box(QStringLiteral("QRLabel10"), 14.6, kBuyerRight, 33.7, kSong9b));
    // Hidden until setSignature receives a non-null picture.
    Element sign{QStringLiteral("sign_picture"), ElementKind::Picture,
                 mmRect(kPictureLeft, 2.5, 25.4, 25.4)};
    sign.visible = false;
    f.add(sign);
    f.add(box(QStringLiteral("supplierName"), 103.9, 98.0 + 88.7 - 1.0, 11.4, kSong9b, 38.0));
    f.add(text(QStringLiteral("QRLabel14"), 77.7, 41.9, kSong9b, QStringLiteral("页号 :")));
    f.add({QStringLiteral("pageNumber"), ElementKind::PageNumber, mmRect(87.8, 41.9, 13.5, 0),
           kSong9b, Qt::AlignRight});
    // Starts empty; run writes the "/N" page total into it.
    f.add(box(QStringLiteral("qrTotalNumber"), 102.2, 130.0 - 0.5, 41.9, kSong9b));
    // The code of the signed content, small, in the free right end of the page number's line.
    f.add(spanText(QStringLiteral("verificationCode"), 130.0, kLeft + kWidth, 42.4, kSong7,
                   Qt::AlignRight));
    f.beforePrint = [this](Band& b, BandContext&) { QRBand7BeforePrint(b); };

    // Leaves only the purchase form's texts visible until a caller picks another form.
    setForm(ContractForm::Purchase);
}

// Company details go straight into elements by name and stay until the next call; none of the
// beforePrint callbacks touch these elements.
void ContractReport::setCompany(const Company& company) {
    report_.pageHeader.element(QStringLiteral("QRLabel1")).text = company.name;
    Band& f = report_.pageFooter;
    f.element(QStringLiteral("qrSign6")).text = company.name;
    f.element(QStringLiteral("QRLabel2")).text = company.address;
    f.element(QStringLiteral("QRLabel12")).text = company.bank;
    f.element(QStringLiteral("QRLabel10")).text = company.tax;
}

// Loops over all three kForms entries and all five prefixes; find is dereferenced directly, which
// relies on build having added each of the 15 names.
void ContractReport::setForm(ContractForm form) {
    form_ = form;
    for (int i = 0; i < 3; ++i) {
        const bool shown = int(form) == i;
        for (const char* prefix : {"Title", "No", "declare", "Side_A", "Side_B"})
            report_.find(formName(prefix, kForms[i]))->visible = shown;
    }
}

// A null image hides the signature element; any other image shows it.
void ContractReport::setSignature(const QImage& picture) {
    Element& e = report_.pageFooter.element(QStringLiteral("sign_picture"));
    e.picture = picture;
    e.visible = !picture.isNull();
}

// Two layouts: the first, with the total blank, only counts pages; the second prints with "/N"
// filled in.
report::Document ContractReport::run(const report::Measurer& measurer) {
    Element& total = report_.pageFooter.element(QStringLiteral("qrTotalNumber"));
    total.text.clear();
    const int pages = int(report::layout(report_, measurer).pages.size());
    total.text = QStringLiteral("/") + QString::number(pages);
    return report::layout(report_, measurer);
}

report::Document ContractReport::run(QPaintDevice& device) {
    return run(report::DeviceMeasurer(&device));
}

// Looks up the trimmed supplier code through supplierName_ when one is set; when no lookup is set
// or it returns an empty name, the code itself prints.
QString ContractReport::supplierName() const {
    const QString code = contract_.supplier.trimmed();
    const QString name = supplierName_ ? supplierName_(code) : QString();
    return name.isEmpty() ? code : name;
}

// Resets summaryPrinted_ so the header starts at full height, and sets one detail row per contract
// line; a contract must therefore be in place before run.
void ContractReport::QuickRep2BeforePrint() {
    summaryPrinted_ = false;
    report_.rowCount = int(contract_.lines.size());
}

// Values are trimmed, and the date is formatted by report::formatDate with the YYYY-MM-DD pattern.
void ContractReport::QRBand2BeforePrint(Band& band) {
    band.element(QStringLiteral("orderno")).text = contract_.orderno.trimmed();
    band.element(QStringLiteral("sign_site")).text = contract_.signSite.trimmed();
    band.element(QStringLiteral("SignDate")).text =
        report::formatDate(contract_.signDate, QStringLiteral("YYYY-MM-DD"));
    // After the summary only the top of the header repeats (other terms running over).
    band.height = summaryPrinted_ ? mm(28.8) : mm(kRowTop + kRowHeight);
}

// Prints the block in the reference font for the current language and sizes it with blockHeight
// from its wrapped line count and percent_. Example: 4 wrapped lines in Chinese with percent_ 0
// give 4 × 19 + 1 = 77 units; empty text gives 1.
void ContractReport::SetRichtextHeight(Element& block, const report::Measurer& m) {
    const FontSpec& ref = chinese_ ? kRefChinese : kRefLatin;
    const int refHeight = chinese_ ? kRefChineseHeight : kRefLatinHeight;
    block.font = ref;
    const int lines = block.text.isEmpty()
                          ? 0
                          : int(report::wrapText(m, ref, block.text, block.rect.width()).size());
    block.rect.setHeight(blockHeight(percent_, lines, refHeight));
}

// ctx.row indexes contract_.lines, matching the row count set in QuickRep2BeforePrint. The goods
// number shows only when isPrintGoodno is yes, and quantity, unit and price only when
// isPrintQuantity is yes; the amount always shows.
void ContractReport::QRBand4BeforePrint(Band& band, BandContext& ctx) {
    const PrintLine& line = contract_.lines.at(ctx.row);
    const bool goodNo = isYes(line.isPrintGoodno);
    const bool perUnit = isYes(line.isPrintQuantity);
    Element& g = band.element(QStringLiteral("GoodNo"));
    g.text = line.goodNo.trimmed();
    g.visible = goodNo;
    Element& q = band.element(QStringLiteral("Quantity"));
    q.text = numberText(line.quantity, QStringLiteral("#########.#####"));
    Element& u = band.element(QStringLiteral("unitName"));
    const QString code = line.unit.trimmed();
    // When no unitName_ lookup is set, or it returns nothing, the unit code prints as it is.
    const QString name = unitName_ ? unitName_(code) : QString();
    u.text = name.isEmpty() ? code : name;
    Element& p = band.element(QStringLiteral("price"));
    p.text = numberText(line.price, QStringLiteral("#######0.00###"));
    q.visible = u.visible = p.visible = perUnit;
    Element& a = band.element(QStringLiteral("amount"));
    a.text = numberText(line.amount, QStringLiteral("#########.00"));

    // A description longer than its column wraps, and so does a value too wide for its column
    // at the smallest size; the row grows with the tallest rather than letting the lines run
    // into the next row.
    Element& desc = band.element(QStringLiteral("chinese_description"));
    desc.text = line.description.trimmed();
    // At least one line counts even for an empty description, so its height is never zero.
    const int descLines = std::max(
        1, int(report::wrapText(ctx.measurer, desc.font, desc.text, desc.rect.width()).size()));
    const double lineHeight = ctx.measurer.lineHeight(desc.font);
    desc.rect.setHeight(descLines * lineHeight);
    double textHeight = descLines * lineHeight;
    Element* cells[] = {&g, &q, &u, &p, &a};
    // Hidden cells do not count; each visible cell is fitted to its width within a page's height,
    // and the tallest fitted height raises the text height.
    for (Element* cell : cells) {
        if (!cell->visible) continue;
        const report::FittedText fit = report::fitText(ctx.measurer, cell->font, cell->text,
                                                       QSizeF(cell->rect.width(), kRowHeightLimit));
        textHeight = std::max(textHeight, report::fittedHeight(ctx.measurer, cell->font, fit));
    }
    // The row keeps 2.1 mm above and 1 mm below the text and is never shorter than 7.4 mm.
    // Example: a three-line description at line height L gives max(mm(7.4), mm(3.1) + 3L); grow is
    // what the row gained over 7.4 mm.
    const double rowHeight = std::max(mm(kRowHeight), mm(2.1) + textHeight + mm(1.0));
    // All value cells get the row's text area, which is 3.1 mm shorter than the row.
    for (Element* cell : cells) cell->rect.setHeight(rowHeight - mm(2.1) - mm(1.0));
    const double grow = rowHeight - mm(kRowHeight);
    band.element(QStringLiteral("QRShape2")).rect.setHeight(rowHeight);
    for (Element& e : band.elements)
        if (e.name == QStringLiteral("gridRule")) e.rect.setHeight(rowHeight);

    Element& label = band.element(QStringLiteral("QRLabel16"));
    Element& remarks = band.element(QStringLiteral("comments"));
    Element& box = band.element(QStringLiteral("QRShape3"));
    // Remarks count only if they hold a character other than the space; a value of spaces alone
    // hides the label, the box and the text.
    const bool hasRemarks = !QString(line.comments).remove(QLatin1Char(' ')).isEmpty();
    remarks.text = hasRemarks ? line.comments : QString();
    label.visible = box.visible = remarks.visible = hasRemarks;
    // These move down by grow so the remarks stay under a row that grew; on a 7.4 mm row they keep
    // their built positions.
    label.rect.moveTop(mm(9.7) + grow);
    remarks.rect.moveTop(mm(9.3) + grow);
    box.rect.moveTop(mm(7.2) + grow);
    // Sized even when hidden; with no text, blockHeight gives 1.
    SetRichtextHeight(remarks, ctx.measurer);
    if (hasRemarks) {
        // The box runs from its own top to 8 units below the remarks block, and the band ends with
        // the box; without remarks the band ends at the goods row.
        box.rect.setHeight(remarks.rect.top() + remarks.rect.height() + 8 - box.rect.top());
        band.height = box.rect.bottom();
    } else {
        band.height = rowHeight;
    }
}

// Totals print with thousands separators; the amount in words comes from fUpperAmount and is shown
// only for a valid, non-null total.
void ContractReport::QRBand5BeforePrint(Band& band, BandContext& ctx) {
    band.element(QStringLiteral("total_quantity")).text =
        numberText(contract_.totalQuantity, QStringLiteral("###,###,###.#####"));
    band.element(QStringLiteral("total_amount")).text =
        numberText(contract_.totalAmount, QStringLiteral("###,###,###.00"));
    Element& upper = band.element(QStringLiteral("qrUpperAmount"));
    const QVariant& total = contract_.totalAmount;
    upper.visible = total.isValid() && !total.isNull();
    upper.text = upper.visible ? fUpperAmount(total.toDouble()) : QString();
    Element& remarks = band.element(QStringLiteral("comments"));
    remarks.text = contract_.comments;
    SetRichtextHeight(remarks, ctx.measurer);
    // The band ends where the remarks block ends, so long remarks make the summary taller.
    band.height = remarks.rect.top() + remarks.rect.height();
}

void ContractReport::ChildBand1BeforePrint(Band& band, BandContext& ctx) {
    Element& terms = band.element(QStringLiteral("general_terms"));
    terms.text = contract_.generalTerms;
    SetRichtextHeight(terms, ctx.measurer);
    // The band ends two units below the terms block.
    band.height = terms.rect.top() + terms.rect.height() + 2;
}

// Fax and telephone are trimmed; the verification code comes from the contract's signed
// fingerprint and prints with its caption only when it is non-empty.
void ContractReport::QRBand7BeforePrint(Band& band) {
    band.element(QStringLiteral("fax")).text = contract_.fax.trimmed();
    band.element(QStringLiteral("telephone")).text = contract_.telephone.trimmed();
    band.element(QStringLiteral("supplierName")).text = supplierName();
    const QString code = verificationCode(contract_.signedFingerprint);
    band.element(QStringLiteral("verificationCode")).text =
        code.isEmpty() ? QString() : QStringLiteral("校验码 ") + code;
}

}  // namespace corvane::print
