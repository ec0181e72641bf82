/*
 * Seeds a demo company into the database through DbHandle and TableWriter. fillKernel writes
 * departments and users, fillDictionary writes code tables, company settings and signature
 * pictures, fillContracts writes one library's export and purchase contracts, and fillBulk appends
 * many generated purchase contracts. Each fill opens a transaction, deletes every row of the
 * tables it writes, inserts rows whose values match the writer's column list by position, and
 * commits. The user, export contract and purchase tables in this file are shared. Purchases
 * reprice their export contract's goods and look up users to name their signers.
 */
#include "demo.h"

#include <QBuffer>
#include <QDateTime>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QSqlError>
#include <QSqlQuery>

#include "platform/db/errors.h"
#include "sql/sqlite/procedures.h"

namespace corvane::seed {
namespace {

// A default-constructed QVariant, passed wherever a column is to get no value. Some columns
// instead get QString(), an empty text.
const QVariant kNull;

// Deletes every row of each named table. The names are pasted into the statement, and in this file
// they come only from literal lists.
void wipe(DbHandle& h, const QStringList& tables) {
    for (const QString& t : tables) h.exec(QStringLiteral("delete from %1").arg(t));
}

// ---- kernel ------------------------------------------------------------------------------

struct User {
    const char* id;
    const char* name;
    const char* dept;
    // Written to users.classId. fillDictionary draws a signature picture only for classes M, F, G
    // and C.
    const char* cls;
    const char* title;
    const char* ename;
    const char* range;   // default scope: C, D or S
    const char* action;  // W or R
};

// Users in the order fillKernel numbers their telephone suffixes. The M, F, G and C users are the
// ones kPurchases names as signers.
const User kUsers[] = {
    {"S101", "张伟", "01", "S", "业务员", "Zhang Wei", "S", "W"},
    {"S102", "李娜", "01", "s", "业务员", "Li Na", "S", "W"},
    {"S201", "王芳", "02", "S", "业务员", "Wang Fang", "S", "W"},
    {"M001", "刘洋", "01", "M", "业务一部经理", "Liu Yang", "D", "W"},
    {"M002", "陈静", "02", "M", "业务二部经理", "Chen Jing", "D", "W"},
    {"F001", "赵敏", "09", "F", "财务审核", "Zhao Min", "C", "R"},
    {"G001", "黄磊", "10", "G", "总经理", "Huang Lei", "C", "W"},
    {"C001", "周强", "10", "C", "董事长", "Zhou Qiang", "C", "R"},
    {"Q001", "吴婷", "01", "Q", "查询员", "Wu Ting", "D", "R"},
};

}  // namespace

void fillKernel(DbHandle& h) {
    h.begin();
    wipe(h, {"users", "dept"});
    TableWriter dept(h, "dept", {"DeptId", "deptname", "classid"});
    dept.insert({"01", "业务一部", "B"});
    dept.insert({"02", "业务二部", "B"});
    dept.insert({"09", "财务部", "F"});
    dept.insert({"10", "总经办", "A"});

    TableWriter users(
        h, "users",
        {"UserID", "UserName", "PassWord", "Dept", "classId", "default_access_range",
         "default_access_object", "default_access_action", "default_no", "run_expense_rate1",
         "run_expense_rate2", "Title", "EName", "Email", "Tel", "Fax", "Notes", "sign_password"});
    // Computed once from a fixed text and stored as sign_password for every user.
    const int signNumber = sqlite_procs::passwordNumber(QStringLiteral("8888"));
    int n = 0;
    for (const User& u : kUsers) {
        const QString range = QString::fromUtf8(u.range);
        // The default access object follows the range. S gives the user's own id, D gives the
        // user's department code, and anything else (C here) gives an empty string. M001 with
        // range D gets 01.
        const QString object = range == "S"   ? QString::fromUtf8(u.id)
                               : range == "D" ? QString::fromUtf8(u.dept)
                                              : QString();
        // The mail name is the English name lower-cased with its spaces removed, so a two-word
        // name becomes one word.
        const QString mail = QString::fromUtf8(u.ename).toLower().remove(' ');
        // Values go by position into the column list above. The telephone suffix is 100 plus the
        // row count, so 100 for the first user and 108 for the ninth. Password, rates, fax and
        // sign number are the same for all users.
        users.insert({u.id, QString::fromUtf8(u.name), "1234", u.dept, u.cls, range, object,
                      u.action, "1", 0.03, 0.02, QString::fromUtf8(u.title), u.ename,
                      mail + "@huafang.example", QStringLiteral("0574-8730%1").arg(100 + n),
                      "0574-87300999", QString(), signNumber});
        ++n;
    }
    h.commit();
}

// ---- dictionary --------------------------------------------------------------------------

namespace {

// A signature-like stroke, with the signer's name written over it when fonts are at hand.
QByteArray signaturePng(const QString& code, const QString& name) {
    // A fixed 180 by 64 canvas, filled white before painting so the PNG has no transparent
    // background.
    QImage img(180, 64, QImage::Format_ARGB32);
    img.fill(Qt::white);
    {
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(20, 30, 120), 2.5));
        QPainterPath path(QPointF(10, 44));
        // The stroke's shape comes from the code's hash, so within a run the same code always
        // draws the same picture, and different codes usually differ.
        const uint seed = qHash(code);
        for (int i = 0; i < 6; ++i) {
            // Six quadratic segments end at x = 36, 62, … 166. y is 20 plus (the hash shifted
            // right by 3·i, mod 30), so it lies between 20 and 49. Each control point sits halfway
            // back at height 60 - y.
            const qreal x = 10 + (i + 1) * 26;
            const qreal y = 20 + ((seed >> (i * 3)) % 30);
            path.quadTo(QPointF(x - 13, 60 - y), QPointF(x, y));
        }
        p.drawPath(path);
        // Text is drawn only when the application object is a QGuiApplication. Otherwise the
        // picture holds the stroke alone.
        if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
            QFont f = p.font();
            f.setPixelSize(22);
            p.setFont(f);
            p.drawText(QRect(0, 0, 180, 64), Qt::AlignCenter, name);
        }
    }
    // The painter's scope has closed by here, so painting is finished before the image is encoded
    // as PNG into the byte array through a QBuffer.
    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return png;
}

}  // namespace

void fillDictionary(DbHandle& h) {
    h.begin();
    // Clears all eight tables written below, including the signature pictures keyed by user code.
    wipe(h, {"units", "hscode", "trade_method", "running_parameter", "document_notes", "factory",
             "corp_set", "User_sign_picture"});

    TableWriter units(h, "units", {"code", "name", "namee", "nameesingle"});
    units.insert({"PCS", "件", "PIECES", "PIECE"});
    units.insert({"SET", "套", "SETS", "SET"});
    units.insert({"DOZ", "打", "DOZENS", "DOZEN"});
    units.insert({"CTN", "箱", "CARTONS", "CARTON"});
    units.insert({"PRS", "双", "PAIRS", "PAIR"});

    TableWriter hs(h, "hscode", {"code", "name", "drawback_rate"});
    hs.insert({"6203423000", "棉制男式长裤", 13.0});
    hs.insert({"6204620000", "棉制女式长裤", 16.0});
    hs.insert({"6109100010", "棉制针织T恤衫", 15.0});
    hs.insert({"6201930000", "化纤制男式防寒外衣", 13.5});
    // One HS code is given a NULL drawback rate alongside codes with real rates.
    hs.insert({"6110200090", "棉制针织套头衫", kNull});

    TableWriter tm(h, "trade_method", {"code", "name", "numc_prefix", "trade_attribute"});
    tm.insert({"A", "一般贸易", "HF", "1"});
    tm.insert({"B", "来料加工", "LL", "2"});
    tm.insert({"G", "进料加工", "JL", "2"});
    tm.insert({"H", "代理出口", "DL", "3"});

    // incr_tax_rate below is the same 1.17 that incrTaxRate returns for the drawback sums, so the
    // two must change together.
    TableWriter rp(h, "running_parameter", {"code", "value", "textvalue", "note"});
    // The divisor that turns a tax-inclusive amount into the drawback base, as a factor.
    rp.insert({"incr_tax_rate", 1.17, "1.17", "增值税率(含税价折算系数)"});
    rp.insert({"authority_set_id", 0.0, "0", "签字方案: 0 总经理签字"});

    TableWriter notes(h, "document_notes", {"code", "note", "site"});
    // The note sites include order and export, one empty text and one NULL.
    notes.insert({"01", "交货期: 合同签订后四十五天内交货，分批交货须经我方同意。", "order"});
    notes.insert({"02", "质量要求: 按确认样生产，大货须经我方验货合格后方可出运。", "order"});
    notes.insert({"03", "付款方式: 货到验收合格后三十天内付款。", ""});
    notes.insert({"04", "包装: 纸箱包装，每箱不超过二十公斤，唛头按我方要求。", kNull});
    notes.insert({"05", "信用证条款: 以出口合同为准。", "export"});

    TableWriter fac(h, "factory", {"code", "name", "departcode"});
    // F0004 has an empty department and F0005 a NULL one. The others belong to department 01 or
    // 02.
    fac.insert({"F0001", "宁波华美服饰有限公司", "01"});
    fac.insert({"F0002", "绍兴天成针织厂", "01"});
    fac.insert({"F0003", "苏州锦绣制衣厂", "02"});
    fac.insert({"F0004", "杭州通用服装辅料厂", ""});
    fac.insert({"F0005", "嘉兴永信制衣有限公司", kNull});
    fac.insert({"F0006", "温州远航服装有限公司", "02"});

    TableWriter corp(h, "corp_set",
                     {"order_tax", "code", "name_ch", "name_en", "addr_ch", "addr_en", "order_bank",
                      "account", "zip", "present", "name_simple", "custom_code", "corp_code", "tel",
                      "is_default", "order_name", "pay_default"});
    // The single company row, marked is_default Y. Its account text holds two lines separated by
    // CR LF.
    corp.insert({"330203144071234", "1", "宁波华纺进出口有限公司",
                 "NINGBO HUAFANG IMPORT & EXPORT CO., LTD.", "宁波市海曙区中山西路188号",
                 "188 ZHONGSHAN ROAD WEST, HAISHU, NINGBO, CHINA", "中国银行宁波市分行",
                 "人民币账户: 8101 2345 6789 0011\r\n美元账户: 8101 2345 6789 0022", "315010",
                 "陈建国", "华纺进出口", "3302961234", "1", "0574-87300100", "Y",
                 "宁波华纺进出口有限公司", "1"});

    TableWriter pic(h, "User_sign_picture", {"code", "sign_picture"});
    // Only users of classes M, F, G and C get a picture, which covers every signer that kPurchases
    // names.
    for (const User& u : kUsers) {
        const QString cls = QString::fromUtf8(u.cls);
        if (cls == "M" || cls == "F" || cls == "G" || cls == "C")
            pic.insert({u.id, signaturePng(u.id, QString::fromUtf8(u.name))});
    }
    h.commit();
}

// ---- contracts ---------------------------------------------------------------------------

namespace {

// One line of an export contract. It is copied as it stands into contractb, and repriced into
// orderb for each purchase made under that contract.
struct Good {
    const char* goodno;
    const char* description;  // nullptr: none given
    double quantity;
    const char* unit;
    double buyPrice;
    const char* hscode;
    // Drawback rate in percent: 13 means 13%, as writePurchase divides by 100.
    double rate;
    // Y means the line is priced per unit and its amount is quantity times price. Any other value
    // makes the price the line's whole amount.
    const char* perUnit;  // IsPrint_quantity
    const char* comments;
};

// An export contract with its goods. history selects whether fillContracts writes it for the
// history library (true) or the current one (false).
struct ExportContract {
    const char* numc;
    const char* saler;
    const char* depart;
    const char* trade;
    const char* isdrawback;
    const char* customer;
    QList<Good> goods;
    bool history;
};

// Export contract numbers: year and office (4), "-", a kind letter that purchase contract
// numbers take over as their 6th character (E ordinary export, J processing, D agency),
// then a serial.
const QList<ExportContract>& exportContracts() {
    // Built once on the first call and kept for the process. exportContract searches it by number.
    static const QList<ExportContract> list = {
        {"26HF-E0001",
         "S101",
         "01",
         "A",
         "Y",
         "GLOBAL APPAREL INC.",
         {{"HF26-101", "男式棉长裤", 1200, "PCS", 42.5, "6203423000", 13, "Y", "2027.01.20交货"},
          {"HF26-102", "女式棉长裤", 800, "PCS", 45.0, "6204620000", 16, "Y", "2027.01.20交货"},
          {"HF26-103", nullptr, 500, "PCS", 28.0, "6109100010", 15, "Y", ""}},
         false},
        {"26HF-J0002",
         "S101",
         "01",
         "G",
         "Y",
         "NORDIC WEAR AB",
         {{"HF26-201", "防寒外衣", 300, "PCS", 168.0, "6201930000", 13.5, "Y", "含辅料"},
          {"HF26-202", "加工费", 1, "SET", 9000.0, "6201930000", 13.5, "N", "来料加工费"}},
         false},
        {"25HF-E0003",
         "S101",
         "01",
         "A",
         "Y",
         "GLOBAL APPAREL INC.",
         {{"HF25-301", "针织套头衫", 600, "DOZ", 96.0, "6110200090", 0, "Y", ""},
          {"HF25-302", "棉制T恤衫", 2400, "PCS", 18.5, "6109100010", 15, "Y", ""}},
         false},
        {"09HF-E0004",
         "S101",
         "01",
         "B",
         "Y",
         "SUNRISE TRADING LTD.",
         {{"HF09-401", "男式棉长裤", 1000, "PCS", 30.0, "6203423000", 13, "Y", ""},
          {"HF09-402", "女式棉长裤", 1000, "PCS", 32.0, "6204620000", 16, "Y", ""}},
         false},
        {"26HF-D0005",
         "S102",
         "01",
         "H",
         "N",
         "PACIFIC GARMENTS PTY",
         {{"HF26-501", "棉制T恤衫", 3000, "PCS", 16.0, "6109100010", 15, "Y", ""},
          {"HF26-502", "针织套头衫", 200, "DOZ", 88.0, "6110200090", 0, "Y", ""}},
         false},
        {"26HG-E0006",
         "S201",
         "02",
         "A",
         "Y",
         "EURO FASHION GMBH",
         {{"HG26-601", "女式棉长裤", 1500, "PCS", 44.0, "6204620000", 16, "Y", ""},
          {"HG26-602", "防寒外衣", 400, "PCS", 175.0, "6201930000", 13.5, "Y", ""}},
         false},
        {"25HG-J0007",
         "S201",
         "02",
         "G",
         "Y",
         "EURO FASHION GMBH",
         {{"HG25-701", "男式棉长裤", 900, "PCS", 40.0, "6203423000", 13, "Y", ""},
          {"HG25-702", "包装费", 1, "SET", 1500.0, "6203423000", 13, "N", ""}},
         false},
        {"10HG-E0008",
         "S201",
         "02",
         "A",
         "N",
         "ATLAS CLOTHING LLC",
         {{"HG10-801", "棉制T恤衫", 5000, "PCS", 12.0, "6109100010", 15, "Y", ""}},
         false},
        // Signed with the customer, no purchase contract yet: ready for a new user to write.
        {"26HF-E0014",
         "S101",
         "01",
         "A",
         "Y",
         "GLOBAL APPAREL INC.",
         {{"HF26-141", "男式牛仔裤", 2000, "PCS", 38.0, "6203423000", 13, "Y", "2027.03.15交货"},
          {"HF26-142", "女式牛仔裤", 1500, "PCS", 40.5, "6204620000", 13, "Y", "2027.03.15交货"},
          {"HF26-143", "棉制T恤衫", 3000, "PCS", 15.0, "6109100010", 13, "Y", ""}},
         false},
        {"26HF-J0015",
         "S101",
         "01",
         "G",
         "Y",
         "NORDIC WEAR AB",
         {{"HF26-151", "羽绒服", 500, "PCS", 260.0, "6201930000", 13, "Y", "含辅料"},
          {"HF26-152", "加工费", 1, "SET", 12000.0, "6201930000", 13, "N", "来料加工费"}},
         false},
        {"26HG-E0016",
         "S201",
         "02",
         "A",
         "Y",
         "EURO FASHION GMBH",
         {{"HG26-161", "针织开衫", 800, "PCS", 66.0, "6110200090", 13, "Y", ""}},
         false},
        {"08HF-E0009",
         "S101",
         "01",
         "A",
         "Y",
         "SUNRISE TRADING LTD.",
         {{"HF08-901", "男式棉长裤", 2000, "PCS", 26.0, "6203423000", 13, "Y", ""},
          {"HF08-902", "棉制T恤衫", 3000, "PCS", 11.0, "6109100010", 15, "Y", ""}},
         true},
        {"08HG-E0010",
         "S201",
         "02",
         "A",
         "Y",
         "EURO FASHION GMBH",
         {{"HG08-001", "女式棉长裤", 1200, "PCS", 29.0, "6204620000", 16, "Y", ""}},
         true},
    };
    return list;
}

// Linear search by number. A purchase naming an export contract not in the list throws DbError,
// which leaves writePurchase and fillContracts before their commit.
const ExportContract& exportContract(const QString& numc) {
    for (const ExportContract& e : exportContracts())
        if (QString::fromUtf8(e.numc) == numc) return e;
    throw db::DbError(QStringLiteral("demo: no export contract %1").arg(numc));
}

// A purchase contract at one step of the approval cycle. An empty signer text means that step has
// not been signed.
struct Purchase {
    const char* orderno;
    const char* numc;
    const char* inputer;
    const char* supplier;
    const char* backupN;
    const char* manager;  // sign_depart_manager
    const char* checker;
    const char* general;
    const char* chairman;
    // 0 for open, 1 for complete.
    const char* complete;
    double priceFactor;  // purchase price against the export contract's estimate
    bool history;
};

// States across the approval cycle; numbers as the number procedure forms them:
// head, salesman, export kind, period group ("9", "10", "25", "26"), serial.
const Purchase kPurchases[] = {
    {"PS101E26000001", "26HF-E0001", "S101", "F0001", " ", "", "", "", "", "0", 0.98, false},
    {"PS101E26000002", "26HF-E0001", "S101", "F0002", "Z", "", "", "", "", "0", 1.00, false},
    {"PS101J26000003", "26HF-J0002", "S101", "F0001", "W", "", "", "", "", "0", 0.97, false},
    {"PS101E26000004", "26HF-E0001", "S101", "F0004", "X", "M001", "", "", "", "0", 0.99, false},
    {"PS101E25000010", "25HF-E0003", "S101", "F0001", " ", "M001", "", "", "", "0", 1.00, false},
    {"PS101E25000011", "25HF-E0003", "S101", "F0002", " ", "M001", "F001", "", "", "0", 0.95,
     false},
    {"PS101E25000012", "25HF-E0003", "S101", "F0005", " ", "M001", "F001", "G001", "", "0", 0.96,
     false},
    {"PS101E9000005", "09HF-E0004", "S101", "F0001", " ", "M001", "F001", "G001", "", "1", 1.00,
     false},
    {"PS101E9000006", "09HF-E0004", "S102", "F0002", " ", "", "", "", "", "0", 1.02, false},
    {"PS102D26000008", "26HF-D0005", "S102", "F0002", " ", "", "", "", "", "0", 1.00, false},
    {"PS201E26000007", "26HG-E0006", "S201", "F0003", " ", "", "", "", "", "0", 0.98, false},
    {"PS201J25000013", "25HG-J0007", "S201", "F0006", "W", "", "", "", "", "0", 1.00, false},
    {"PS201E10000002", "10HG-E0008", "S201", "F0003", " ", "M002", "F001", "G001", "C001", "1",
     0.97, false},
    {"PS101E8000001", "08HF-E0009", "S101", "F0001", " ", "M001", "F001", "G001", "", "1", 1.00,
     true},
    {"PS201E8000002", "08HG-E0010", "S201", "F0003", " ", "M002", "F001", "G001", "", "1", 1.00,
     true},
};

// Maps a null or empty C string to kNull, so unsigned steps and missing descriptions are stored as
// NULL rather than as empty text.
QVariant code(const char* c) {
    return (c && *c) ? QVariant(QString::fromUtf8(c)) : kNull;
}

// Must match incr_tax_rate in running_parameter. Amounts are divided by it before the drawback
// rate is applied.
double incrTaxRate() {
    return 1.17;
}

// 27 column names, whose order must match the values inserted by writePurchase and fillBulkPeriod.
QStringList headerColumns() {
    return {"orderno",
            "numc",
            "trade_method",
            "depart",
            "saler",
            "inputer",
            "inputdate",
            "sign_site",
            "signdate",
            "supplier",
            "telephone",
            "fax",
            "total_quantity",
            "total_amount",
            "comments",
            "IsDrawback",
            "total_drawback_Amount",
            "backup_n",
            "sign_depart_manager",
            "sign_general_manager",
            "general_terms",
            "complete",
            "process_record",
            "sign_checker",
            "total_amount_sign",
            "supplier_sign",
            "sign_chairman"};
}

// 14 line columns, matched by position in the same two functions.
QStringList lineColumns() {
    return {
        "orderno",       "goodno",   "IsPrint_Goodno",  "sequence",        "chinese_description",
        "quantity",      "unit",     "price",           "amount",          "hscode",
        "drawback_rate", "comments", "CommentsNoPrint", "IsPrint_quantity"};
}

// One process_record entry: an exclamation mark, the date as yyyy.MM.dd, the name and a signing
// word, ended by a carriage return.
QString logLine(const QDate& d, const QString& name) {
    return QStringLiteral("!%1,%2, 签字\r").arg(d.toString(QStringLiteral("yyyy.MM.dd")), name);
}

// Display name for a user code. Falls back to the code itself when no user has it.
QString userName(const char* id) {
    for (const User& u : kUsers)
        if (qstrcmp(u.id, id) == 0) return QString::fromUtf8(u.name);
    return QString::fromUtf8(id);
}

// Writes one purchase contract. Each good of its export contract becomes a line in b, then the
// header goes into a, with totals summed from those lines.
void writePurchase(TableWriter& a, TableWriter& b, const Purchase& p, int index) {
    const ExportContract& e = exportContract(QString::fromUtf8(p.numc));
    // The input time comes from the export number and the purchase's position. The first two
    // digits of numc give the year as 2000 plus that number, in month 3. The day is 1 + index % 27
    // (1 to 27) and the minute is 30 + index % 30 (30 to 59), so index 1 gives day 2 at 9:31.
    const QDateTime input(
        QDate(2000 + QString::fromUtf8(p.numc).left(2).toInt(), 3, 1 + index % 27),
        QTime(9, 30 + index % 30, 0));
    double totalQty = 0, totalAmount = 0, drawback = 0;
    int sequence = 0;
    for (const Good& g : e.goods) {
        // Sequences run 10, 20, 30 in goods order.
        sequence += 10;
        // The price is the export estimate scaled by priceFactor. For the first purchase, 42.5 ×
        // 0.98 = 41.65, and 1200 pieces give 49,980.
        const double price = g.buyPrice * p.priceFactor;
        const bool perUnit = qstrcmp(g.perUnit, "Y") == 0;
        const double amount = perUnit ? g.quantity * price : price;
        // Quantity counts even on lines not priced per unit, so a fee line of 1 SET adds 1.
        totalQty += g.quantity;
        totalAmount += amount;
        // The drawback is the rate percent of the amount after the tax factor is divided out: 13 ×
        // 49,980 / 1.17 / 100 ≈ 5,553.33.
        drawback += g.rate * amount / incrTaxRate() / 100;
        b.insert({p.orderno, g.goodno, "Y", sequence, code(g.description), g.quantity, g.unit,
                  price, amount, g.hscode, g.rate, QString::fromUtf8(g.comments), kNull,
                  g.perUnit});
    }
    const QString trade = QString::fromUtf8(e.trade);
    // Trade method B, or a contract marked N, stores a zero drawback total while the per-line
    // rates are still written. 09HF-E0004 is trade B, so its purchases get zero.
    const bool noDrawback = trade == "B" || qstrcmp(e.isdrawback, "N") == 0;
    QString log;
    // Signers enter the log in the order manager, checker, general, chairman. Each is dated two
    // days after input, one day after the sign date.
    for (const char* signer : {p.manager, p.checker, p.general, p.chairman})
        if (signer && *signer) log += logLine(input.date().addDays(2), userName(signer));
    // The signed amount and the supplier signature are filled only once a checker has signed.
    const bool checked = p.checker && *p.checker;
    // process_record gets a leading space before its entries, or NULL when nobody has signed.
    a.insert({p.orderno,
              p.numc,
              e.trade,
              e.depart,
              e.saler,
              p.inputer,
              input,
              "宁波",
              QDateTime(input.date().addDays(1), QTime(0, 0)),
              p.supplier,
              "0574-87300100",
              "0574-87300999",
              totalQty,
              totalAmount,
              QStringLiteral("出口合同%1项下收购").arg(QString::fromUtf8(p.numc)),
              e.isdrawback,
              noDrawback ? 0.0 : drawback,
              p.backupN,
              code(p.manager),
              code(p.general),
              "一、质量按确认样;\r\n二、交货地点: 宁波;",
              p.complete,
              log.isEmpty() ? kNull : QVariant(QStringLiteral(" ") + log),
              code(p.checker),
              checked ? QVariant(totalAmount) : kNull,
              checked ? code(p.supplier) : kNull,
              code(p.chairman)});
}

}  // namespace

void fillContracts(DbHandle& h, bool history) {
    h.begin();
    // Besides the contract tables, this also clears their backup copies, the number bookkeeping
    // tables and bbs before writing.
    wipe(h, {"ordera", "orderb", "backup_ordera", "backup_orderb", "contracta", "contractb",
             "orderno_inuse_table", "orderno_released", "orderno_serial", "order_change_document",
             "bbs"});
    TableWriter ca(h, "contracta",
                   {"numc", "saler", "depart", "trade_method", "tel", "fax", "isdrawback",
                    "isprint_goodno", "customer", "signdate"});
    TableWriter cb(h, "contractb",
                   {"numc", "goodno", "chinese_description", "quantity", "unit", "buy_price",
                    "hscode", "drawback_rate", "Isprint_quantity", "sequence", "comments"});
    for (const ExportContract& e : exportContracts()) {
        // Only contracts of the requested library are written. The others wait for the call with
        // the other flag.
        if (e.history != history) continue;
        // The sign date falls on a fixed day of the year given by the number's first two digits.
        ca.insert({e.numc, e.saler, e.depart, e.trade, "0574-87300100", "0574-87300999",
                   e.isdrawback, "Y", e.customer,
                   QDate(2000 + QString::fromUtf8(e.numc).left(2).toInt(), 2, 15)});
        int sequence = 0;
        // contractb sequences count 1, 2, 3 (the value after the increment), unlike the steps of
        // 10 in orderb.
        for (const Good& g : e.goods)
            cb.insert({e.numc, g.goodno, code(g.description), g.quantity, g.unit, g.buyPrice,
                       g.hscode, g.rate, g.perUnit, sequence += 1, QString::fromUtf8(g.comments)});
    }
    TableWriter a(h, "ordera", headerColumns());
    TableWriter b(h, "orderb", lineColumns());
    // index counts every purchase, written or not, so a purchase's input time is the same
    // whichever library is being filled.
    int index = 0;
    for (const Purchase& p : kPurchases) {
        ++index;
        if (p.history == history) writePurchase(a, b, p, index);
    }
    h.commit();
}

// Declared ahead so fillBulk can call it. The definition below has internal linkage.
static void fillBulkPeriod(DbHandle& h, const QString& group, int serial, int count);

void fillBulk(DbHandle& h, int count) {
    // Bulk contracts take period "24", after the serials already there, so they never
    // meet a demo number or one the number procedure issues this year; past its 999,999
    // serials they go on in "23", then "22" (a library of millions).
    const auto lastSerial = [&h](const QString& group) {
        // Finds the highest serial already stored in a 14-character number of this group.
        // Characters 7 and 8 hold the two-digit group and the serial starts at character 9 (SQL
        // counts from 1). Returns 0 when the group has no numbers.
        QSqlQuery q = h.exec(QStringLiteral("select coalesce(max(cast(substr(rtrim(orderno),9) as "
                                            "integer)),0) from ordera where substr(orderno,7,2)=? "
                                            "and length(rtrim(orderno))=14"),
                             {group});
        return q.next() ? q.value(0).toInt() : 0;
    };
    int period = 24;
    // Periods are tried from 24 downward. A full period gives n <= 0 and the loop moves on, and
    // going below 20 throws. For 1,500,000 rows over an empty 24, the loop writes 999,999 there
    // and 500,001 in 23.
    while (count > 0) {
        if (period < 20)
            throw db::DbError(QStringLiteral("Too many contracts for the bulk periods"));
        const QString group = QString::number(period--);
        const int serial = lastSerial(group);
        const int n = std::min(count, 999999 - serial);
        if (n <= 0) continue;
        // Each period is written and committed in its own call.
        fillBulkPeriod(h, group, serial, n);
        count -= n;
    }
    // A server reads the key list from its index alone only on pages it knows to be all
    // visible, and plans by what it counted last: settle the new rows now rather than when
    // its background cleaner comes round.
    if (h.postgres()) {
        QSqlQuery q(h.db());  // not a statement a server prepares: sent as it is
        for (const char* table : {"ordera", "orderb"})
            if (!q.exec(QStringLiteral("vacuum analyze ") + QLatin1String(table)))
                throw db::DbError(q.lastError().text());
    }
}

// One period's bulk contracts, serials after serial, in one transaction.
static void fillBulkPeriod(DbHandle& h, const QString& group, int serial, int count) {
    // Rows rotate over three salesmen by i % 3. Each salesman has a department, an export contract
    // and a supplier.
    struct Saler {
        const char* code;
        const char* depart;
        const char* numc;
        const char* supplier;
    };
    const Saler salers[] = {{"S101", "01", "26HF-E0001", "F0001"},
                            {"S201", "02", "26HG-E0006", "F0003"},
                            {"S102", "01", "26HF-D0005", "F0002"}};
    h.begin();
    const int rowsPerInsert = h.postgres() ? 64 : 1;  // in-process SQLite gains nothing
    // Both writers batch rows per insert as set above, and the flush below writes any batch still
    // held.
    TableWriter a(h, "ordera", headerColumns(), rowsPerInsert);
    TableWriter b(h, "orderb", lineColumns(), rowsPerInsert);
    const QDateTime input(QDate(2024, 6, 1), QTime(10, 0));
    for (int i = 0; i < count; ++i) {
        const Saler& s = salers[i % 3];
        // Builds P + salesman + E + group + six-digit serial, 14 characters as lastSerial counts
        // them. S101 in group 24 after serial 0 gives PS101E24000001.
        const QString orderno = QStringLiteral("P%1E%2%3")
                                    .arg(QString::fromUtf8(s.code), group)
                                    .arg(serial + 1 + i, 6, 10, QChar('0'));
        double qty = 0, amount = 0, drawback = 0;
        // Three lines per contract. Quantity is 100 × line + i % 50 and price is 10 + line + (i %
        // 7) × 0.5. For i = 0 that gives 100 at 11, 200 at 12 and 300 at 13, totalling 600 and
        // 7,400.
        for (int line = 1; line <= 3; ++line) {
            const double q = 100.0 * line + i % 50;
            const double price = 10.0 + line + (i % 7) * 0.5;
            qty += q;
            amount += q * price;
            drawback += 13 * q * price / incrTaxRate() / 100;
            // Goods numbers come from i, not from the serial, so they repeat in each period.
            b.insert({orderno, QStringLiteral("BK%1-%2").arg(i, 6, 10, QChar('0')).arg(line), "Y",
                      line * 10, QStringLiteral("批量货物%1").arg(line), q, "PCS", price, q * price,
                      "6203423000", 13.0, QString(), kNull, "Y"});
        }
        // Headers carry no signatures, and every tenth contract (i % 10 == 0) is marked complete.
        // Input times step by one second per contract.
        a.insert({orderno,
                  s.numc,
                  "A",
                  s.depart,
                  s.code,
                  s.code,
                  input.addSecs(i),
                  "宁波",
                  kNull,
                  s.supplier,
                  "0574-87300100",
                  "0574-87300999",
                  qty,
                  amount,
                  QString(),
                  "Y",
                  drawback,
                  " ",
                  kNull,
                  kNull,
                  QString(),
                  i % 10 == 0 ? "1" : "0",
                  kNull,
                  kNull,
                  kNull,
                  kNull,
                  kNull});
    }
    // Rows still batched are written here, inside this transaction and before the commit.
    a.flush();
    b.flush();
    h.commit();
}

}  // namespace corvane::seed
