/*
 * Compares two versions of a contract and writes the summary shown to a signer. Each row is a
 * Fields object of compact Stored cells by column place, filled by a reader through setWhole,
 * setReal, setNumber and setText into one shared byte buffer that shareText then hands to each
 * row, or by name through QVariants. compare() diffs the header column by column with sameAt,
 * which compares stored bytes or ten-thousandths where it can and falls back to sameValue on
 * QVariants, and matches lines by LineKey through OldLines. summary() turns the resulting
 * Difference into text, whose values ShownValue writes only when read.
 */
#include "data/contract_diff.h"

#include <QHash>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

#include "platform/db/gbk.h"
#include "platform/money/money.h"

namespace corvane::contract_diff {

using Kind = Column::Kind;

// The order here is the header's place order: names() lists these 14 names as places 0 to 13, a
// count that must equal HeaderFields::kCount.
const QVector<Column>& headerColumns() {
    static const QVector<Column> columns = {
        {"supplier", "工厂", Kind::Text},
        {"numc", "外销合同号", Kind::Text},
        {"trade_method", "贸易方式", Kind::Text},
        {"sign_site", "签约地点", Kind::Text},
        {"signdate", "签约日期", Kind::Date},
        {"inputdate", "输入日期", Kind::Date},
        {"telephone", "我方Tel", Kind::Text},
        {"fax", "我方传真", Kind::Text},
        {"total_quantity", "总数量", Kind::Number},
        {"total_amount", "总金额", Kind::Money},
        {"IsDrawback", "是否退税", Kind::Text},
        {"total_drawback_Amount", "总退税额", Kind::Money},
        {"comments", "其他说明", Kind::Text},
        {"general_terms", "总说明/条款", Kind::Text},
    };
    return columns;
}

// A line's places are shifted by one, since placeNames puts "id" at place 0: sequence is 1, goodno
// 2, and these nine columns with id make LineFields::kCount of 10.
const QVector<Column>& lineColumns() {
    static const QVector<Column> columns = {
        {"sequence", "序号", Kind::Number},
        {"goodno", "货号", Kind::Text},
        {"chinese_description", "中文品名", Kind::Text},
        {"quantity", "数量", Kind::Number},
        {"unit", "单位", Kind::Text},
        {"price", "采购价", Kind::Number},
        {"amount", "金额", Kind::Money},
        {"drawback_rate", "退税率", Kind::Number},
        {"comments", "备注", Kind::Text},
    };
    return columns;
}

namespace {

QStringList placeNames(const QVector<Column>& columns, bool withId) {
    QStringList names;
    if (withId) names << QStringLiteral("id");
    for (const Column& c : columns) names << QLatin1String(c.name);
    return names;
}

}  // namespace

template <bool IsLine>
const QStringList& Fields<IsLine>::names() {
    // Built once per instantiation on first call; the assertion ties kCount to the column lists,
    // so adding a column means changing kCount too.
    static const QStringList names = placeNames(IsLine ? lineColumns() : headerColumns(), IsLine);
    Q_ASSERT(names.size() == kCount);
    return names;
}

// A linear, case-sensitive scan of at most 14 names; any name not listed, "ID" for "id" included,
// gives -1.
template <bool IsLine>
int Fields<IsLine>::place(QStringView name) {
    const QStringList& all = names();
    for (int i = 0; i < all.size(); ++i)
        if (all.at(i) == name) return i;
    return -1;
}

namespace {

// A number written as text, whole where it has no fraction: what both engines hand over.
bool readNumberSlowly(const char* text, int length, Stored& out) {
    // The whole parse counts only if it consumes every byte, so "12" becomes Whole 12 while "1e3"
    // stops at the e and is read again as the double 1000; text neither parse consumes fully, such
    // as "" or " 5", returns false and leaves out untouched.
    const char* end = text + length;
    qint64 whole = 0;
    auto w = std::from_chars(text, end, whole);
    if (w.ec == std::errc() && w.ptr == end) {
        out.is = Stored::Is::Whole;
        out.whole = whole;
        return true;
    }
    double real = 0;
    auto r = std::from_chars(text, end, real);
    if (r.ec == std::errc() && r.ptr == end) {
        out.is = Stored::Is::Real;
        out.real = real;
        return true;
    }
    return false;
}

// The plain forms a server writes ("-123.4500") in one pass. Digits that fit a double's
// mantissa divided by an exact power of ten round once, as the parse of the whole text
// does, so the value is the same; anything else (exponents, long digit runs) goes the long
// way.
bool readNumber(const char* text, int length, Stored& out) {
    // Powers of ten up to 1e22 are exact doubles; fraction never exceeds 18 here, so the index
    // stays inside the table.
    static constexpr double tens[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                      1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                      1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    const char* s = text;
    const char* const end = text + length;
    // Only a leading minus is taken; a plus sign, blanks or any other character send the text to
    // readNumberSlowly.
    const bool negative = s < end && *s == '-';
    if (negative) ++s;
    quint64 digits = 0;
    int count = 0, fraction = -1;
    for (; s < end; ++s) {
        const char c = *s;
        if (c >= '0' && c <= '9') {
            // At most 18 digits are gathered, so digits stays below 10^18 and fits both quint64
            // and the qint64 it may become.
            if (++count > 18) return readNumberSlowly(text, length, out);
            digits = digits * 10 + quint64(c - '0');
            // fraction counts digits after the point: "-123.4500" gives digits 1234500 and
            // fraction 4, and 1234500 / 1e4 = 123.45, negated at the end.
            if (fraction >= 0) ++fraction;
        } else if (c == '.' && fraction < 0) {
            // fraction < 0 lets only the first point through; a second one falls to the last
            // branch and the slow way.
            fraction = 0;
        } else {
            return readNumberSlowly(text, length, out);
        }
    }
    // A text with no digit at all, such as "-" or ".", is left to readNumberSlowly.
    if (count == 0) return readNumberSlowly(text, length, out);
    // No point means a whole number; "42." has fraction 0 and so comes out as the Real 42.0
    // instead.
    if (fraction < 0) {
        out.is = Stored::Is::Whole;
        out.whole = negative ? -qint64(digits) : qint64(digits);
        return true;
    }
    // From 2^53 up not every integer is an exact double, so the division could round twice; such
    // values take the slow way.
    if (digits >= (quint64(1) << 53)) return readNumberSlowly(text, length, out);
    const double v = double(digits) / tens[fraction];
    out.is = Stored::Is::Real;
    out.real = negative ? -v : v;
    return true;
}

}  // namespace

// Overwrites the cell's kind and value in place without touching any text buffer.
template <bool IsLine>
void Fields<IsLine>::setWhole(int place, qint64 v) {
    Stored& c = cells_[place];
    c.is = Stored::Is::Whole;
    c.whole = v;
}

template <bool IsLine>
void Fields<IsLine>::setReal(int place, double v) {
    Stored& c = cells_[place];
    c.is = Stored::Is::Real;
    c.real = v;
}

// A text with a point is kept as Decimal bytes, read only by at() or storedNumber; "a.b" also
// becomes Decimal and later reads back as its own text. Without a point readNumber writes the cell
// directly and writes nothing when it fails, so setText then keeps unreadable text as Text.
template <bool IsLine>
void Fields<IsLine>::setNumber(int place, const char* text, int length, QByteArray& buffer) {
    // Most values of two versions are the same text; a fraction is read only when needed.
    if (std::memchr(text, '.', size_t(length))) {
        setText(place, text, length, buffer);
        cells_[place].is = Stored::Is::Decimal;
    } else if (!readNumber(text, length, cells_[place])) {
        setText(place, text, length, buffer);
    }
}

// The cell records an offset and length into buffer, not into the row's own text_, so bytes() and
// at() see these bytes only after shareText hands this buffer to the row; offsets and lengths are
// 32-bit.
template <bool IsLine>
void Fields<IsLine>::setText(int place, const char* text, int length, QByteArray& buffer) {
    Stored& c = cells_[place];
    c.is = Stored::Is::Text;
    const qsizetype at = buffer.size();
    c.text = {quint32(at), quint32(length)};
    // Grown by hand: a plain append costs more than the copy for short values.
    if (buffer.capacity() - at < length)
        buffer.reserve(qMax(2 * buffer.capacity(), at + length + 4096));
    // After a reserve to double the capacity, or to the needed size plus 4096 bytes when that is
    // larger (an empty buffer taking 10 bytes reserves 4106), resize only extends the used size
    // and memcpy fills the new tail.
    buffer.resize(at + length);
    std::memcpy(buffer.data() + at, text, size_t(length));
}

// Only names place() knows are kept; other keys in the map are dropped without notice.
template <bool IsLine>
Fields<IsLine>::Fields(const QVariantMap& named) {
    for (auto it = named.cbegin(); it != named.cend(); ++it)
        if (const int i = place(it.key()); i >= 0) set(i, it.value());
}

// Entries go in list order through set(), so a name given twice ends with its last value.
template <bool IsLine>
Fields<IsLine>::Fields(std::initializer_list<std::pair<QString, QVariant>> named) {
    for (const auto& [name, value] : named)
        if (const int i = place(name); i >= 0) set(i, value);
}

template <bool IsLine>
void Fields<IsLine>::set(int place, const QVariant& v) {
    Stored& c = cells_[place];
    // The cell is reset first, so a null or invalid value leaves it Null and nothing of an earlier
    // value stays readable at this place.
    c = Stored();
    if (v.isNull() || !v.isValid()) return;
    // Int, LongLong, UInt and Short become Whole; Double becomes Real; QString goes as UTF-8 into
    // the row's own text_; every other type, ULongLong and float included, is kept as given in
    // others_ with the cell holding its index.
    switch (v.typeId()) {
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::Short:
            c.is = Stored::Is::Whole;
            c.whole = v.toLongLong();
            return;
        case QMetaType::Double:
            c.is = Stored::Is::Real;
            c.real = v.toDouble();
            return;
        case QMetaType::QString: {
            const QByteArray utf8 = v.toString().toUtf8();
            c.is = Stored::Is::Text;
            c.text = {quint32(text_.size()), quint32(utf8.size())};
            text_.append(utf8);
            return;
        }
        default:
            c.is = Stored::Is::Other;
            c.other = int(others_.size());
            others_.push_back(v);
    }
}

template <bool IsLine>
QVariant Fields<IsLine>::at(int place) const {
    const Stored& c = cells_[place];
    switch (c.is) {
        case Stored::Is::Null:
            return {};
        case Stored::Is::Whole:
            return QVariant(c.whole);
        case Stored::Is::Real:
            return QVariant(c.real);
        case Stored::Is::Text:
            return QString::fromUtf8(bytes(c));
        // Decimal bytes are read again on each call: "123.4500" returns the double 123.45, and
        // bytes readNumber rejects come back as their text.
        case Stored::Is::Decimal: {
            const QByteArrayView text = bytes(c);
            Stored read;
            if (!readNumber(text.data(), int(text.size()), read)) return QString::fromUtf8(text);
            return read.is == Stored::Is::Whole ? QVariant(read.whole) : QVariant(read.real);
        }
        case Stored::Is::Other:
            return others_.at(c.other);
    }
    return {};
}

template <bool IsLine>
QVariant Fields<IsLine>::value(const QString& name) const {
    // An unknown name gives an invalid QVariant, the same as a null value.
    const int i = place(name);
    return i < 0 ? QVariant() : at(i);
}

template <bool IsLine>
QVariantMap Fields<IsLine>::toMap() const {
    QVariantMap m;
    // Every place appears, nulls included as invalid values, keyed by the names of names().
    for (int i = 0; i < kCount; ++i) m.insert(names().at(i), at(i));
    return m;
}

// The header declares these extern, so these are the only instantiations of the member definitions
// above.
template class Fields<false>;
template class Fields<true>;

namespace {

QString text(const QVariant& v) {
    // A null shows as an empty string; any other value is converted and passed through gbk::rtrim.
    return v.isNull() ? QString() : gbk::rtrim(v.toString());
}

// A stored text without its trailing blanks, a null as blank, seen without a copy.
QStringView blankless(const QString& s) {
    // Only trailing spaces go, so "ab  " compares as "ab" while tabs and leading blanks stay.
    qsizetype n = s.size();
    while (n > 0 && s.at(n - 1) == u' ') --n;
    return QStringView(s).left(n);
}
// The text a stored value holds, without a copy when it is one already.
const QString& textOf(const QVariant& v, QString& converted) {
    // A held QString is returned by reference without a copy; any other non-null value is
    // converted into the caller's string, and a null leaves it empty, so a null matches "" or "
    // ".
    if (v.typeId() == QMetaType::QString) return *static_cast<const QString*>(v.constData());
    if (!v.isNull()) converted = v.toString();
    return converted;
}
bool sameText(const QVariant& a, const QVariant& b) {
    // The scratch strings live through the whole comparison, as the views from blankless point
    // into them.
    QString ca, cb;
    return blankless(textOf(a, ca)) == blankless(textOf(b, cb));
}

// A number as a whole count of ten-thousandths; nothing for a null or what is no number.
std::optional<qint64> stored(const QVariant& v) {
    if (v.typeId() == QMetaType::Double)
        return money::stored(*static_cast<const double*>(v.constData()));
    if (v.isNull() || !v.isValid()) return std::nullopt;
    bool ok = false;
    const double d = v.toDouble(&ok);
    if (!ok) return std::nullopt;
    return money::stored(d);
}

// QDate and QDateTime are taken as they are; a text is tried as an ISO date-time, then with a
// space and milliseconds, and last by its first ten characters as an ISO date, so any time of day
// is dropped. Text none of these read gives an invalid date.
QDate day(const QVariant& v) {
    if (v.isNull() || !v.isValid()) return {};
    if (v.metaType().id() == QMetaType::QDate) return v.toDate();
    if (v.metaType().id() == QMetaType::QDateTime) return v.toDateTime().date();
    const QString s = v.toString().trimmed();
    QDateTime dt = QDateTime::fromString(s, Qt::ISODateWithMs);
    if (!dt.isValid()) dt = QDateTime::fromString(s, QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    if (dt.isValid()) return dt.date();
    return QDate::fromString(s.left(10), Qt::ISODate);
}

}  // namespace

// Numbers and money compare in ten-thousandths, so 1.5 and "1.50000" are the same; dates compare
// by day, and two values neither of which reads as a date compare as the same invalid date.
bool sameValue(Kind kind, const QVariant& a, const QVariant& b) {
    switch (kind) {
        case Kind::Text:
            return sameText(a, b);
        case Kind::Number:
        case Kind::Money:
            return stored(a) == stored(b);
        case Kind::Date:
            return day(a) == day(b);
    }
    return false;
}

QString shown(Kind kind, const QVariant& value) {
    switch (kind) {
        case Kind::Text:
            return text(value);
        case Kind::Money: {
            const std::optional<qint64> fen = money::fen(value.toDouble());
            if (value.isNull() || !fen) return {};
            return money::figures(*fen, 2, true);
        }
        case Kind::Number: {
            const std::optional<qint64> units = stored(value);
            if (!units) return {};
            // Up to the four decimals kept, without trailing zeros.
            QString s = money::figures(*units, money::kStoredDecimals, false);
            while (s.endsWith(QLatin1Char('0'))) s.chop(1);
            // Chopping the point too leaves a whole number bare: if figures writes "3.0000" the
            // loop leaves "3." and this gives "3", while "12.5000" stops at "12.5".
            if (s.endsWith(QLatin1Char('.'))) s.chop(1);
            return s;
        }
        // Month and day keep leading zeros here; a value that reads as no date shows empty.
        case Kind::Date: {
            const QDate d = day(value);
            return d.isValid() ? d.toString(QStringLiteral("yyyy.MM.dd")) : QString();
        }
    }
    return {};
}

// The text is written on the first call and cached in the mutable members; one made from a ready
// text never calls shown().
const QString& ShownValue::text() const {
    if (!written_) {
        text_ = shown(kind_, value_);
        written_ = true;
    }
    return text_;
}

namespace {

// The columns' names and labels as strings, made once, each with its place in a row.
struct Named {
    QString name, label;
    Column::Kind kind;
    int place;
};
// name is taken from names() rather than made anew, so each change shares one string; place is
// looked up by name, so for lines every place is one above the column's index.
template <bool IsLine>
QVector<Named> namedColumns(const QVector<Column>& columns) {
    QVector<Named> out;
    const QStringList& names = Fields<IsLine>::names();
    for (const Column& c : columns) {
        const int place = Fields<IsLine>::place(QString::fromLatin1(c.name));
        out.push_back({names.at(place), QString::fromUtf8(c.label), c.kind, place});
    }
    return out;
}
// Both lists are built on first use and kept for the program's life.
const QVector<Named>& headerNamed() {
    static const QVector<Named> columns = namedColumns<false>(headerColumns());
    return columns;
}
const QVector<Named>& lineNamed() {
    static const QVector<Named> columns = namedColumns<true>(lineColumns());
    return columns;
}

// Fixed places in a line, found once at startup: id 0, sequence 1, goodno 2.
const int kId = LineFields::place(u"id");
const int kSequence = LineFields::place(u"sequence");
const int kGoodno = LineFields::place(u"goodno");

// A line's key: its id (the archive keeps it), or its number for a line without one.
struct LineKey {
    // by says which of number or text carries the key; the other stays at its default, so == and
    // qHash can compare all three fields.
    enum class By { Id, IdText, Sequence } by = By::Sequence;
    qint64 number = 0;
    QString text;
    bool operator==(const LineKey& o) const {
        return by == o.by && number == o.number && text == o.text;
    }
};
// Hashes the same three fields operator== compares, as QHash needs.
size_t qHash(const LineKey& k, size_t seed = 0) {
    return qHashMulti(seed, int(k.by), k.number, k.text);
}
LineKey lineKey(const LineFields& line) {
    const Stored& id = line.stored(kId);
    // A numeric id stored as read is the fast path.
    if (id.is == Stored::Is::Whole) return {LineKey::By::Id, id.whole, {}};
    const QVariant v = line.at(kId);
    // Otherwise an id that converts to a whole number, such as the text "17", gets the same Id key
    // as a numeric 17; a non-empty id that does not becomes IdText; a null or empty id falls to
    // the line's sequence as text, so two lines without id and with one number share a key.
    if (!v.isNull() && v.isValid()) {
        bool whole = false;
        const qlonglong n = v.toLongLong(&whole);
        if (whole) return {LineKey::By::Id, n, {}};
        if (!v.toString().isEmpty()) return {LineKey::By::IdText, 0, v.toString()};
    }
    return {LineKey::By::Sequence, 0, text(line.at(kSequence))};
}

// Two values at one place compared as stored, without a value object where they are text
// or numbers as read; as values otherwise.
QByteArrayView blankless(QByteArrayView s) {
    // Only trailing spaces are dropped, as the QString blankless above does for values read by
    // name.
    qsizetype n = s.size();
    while (n > 0 && s.at(n - 1) == ' ') --n;
    return s.first(n);
}
// A stored number in ten-thousandths (nothing for a null); false where it is not read as a
// number.
// A plain decimal text of at most four decimals (zeros beyond) in ten-thousandths, counted
// exactly; below 2^50 that is what the stored form of its double rounds to, so both ways
// agree. False for anything else, which goes the long way.
bool decimalStored(QByteArrayView text, std::optional<qint64>& out) {
    // For "-123.45": n gathers 12345 with fraction 2, the scale loop multiplies by 100 to 1234500,
    // and out is -1234500. "1.23450" passes because its fifth decimal is a zero; "1.23456" returns
    // false.
    const char* s = text.data();
    const char* const end = s + text.size();
    const bool negative = s < end && *s == '-';
    if (negative) ++s;
    qint64 n = 0;
    int count = 0, fraction = -1;
    for (; s < end; ++s) {
        const char c = *s;
        if (c == '.' && fraction < 0) {
            fraction = 0;
        } else if (c < '0' || c > '9' || ++count > 16) {
            return false;
        } else if (fraction >= money::kStoredDecimals) {
            if (c != '0') return false;
        } else {
            n = n * 10 + (c - '0');
            if (fraction >= 0) ++fraction;
        }
    }
    if (count == 0) return false;
    // Scales up to the four decimals kept: a text with no point such as "7" becomes 70000.
    for (int f = qMax(fraction, 0); f < money::kStoredDecimals; ++f) n *= 10;
    if (n >= (qint64(1) << 50)) return false;
    out = negative ? -n : n;
    return true;
}

// Decimal bytes take the exact path first, else are read as Whole or Real and handled by a second
// call, which recurses no further. Null gives true with nothing in out, so two nulls compare
// equal; Text and Other give false, telling the caller to compare as values.
template <bool IsLine>
bool storedNumber(const Fields<IsLine>& f, const Stored& s, std::optional<qint64>& out) {
    switch (s.is) {
        case Stored::Is::Decimal: {
            const QByteArrayView text = f.bytes(s);
            if (decimalStored(text, out)) return true;
            Stored read;
            return readNumber(text.data(), int(text.size()), read) && storedNumber(f, read, out);
        }
        case Stored::Is::Null:
            out.reset();
            return true;
        case Stored::Is::Whole:
            // Whole goes through double so it rounds as stored() does for a qint64 QVariant, and
            // both paths agree.
            out = money::stored(double(s.whole));
            return true;
        case Stored::Is::Real:
            out = money::stored(s.real);
            return true;
        default:
            return false;
    }
}
template <bool IsLine>
bool sameAt(Kind kind, const Fields<IsLine>& a, const Fields<IsLine>& b, int place) {
    using Is = Stored::Is;
    const Stored &x = a.stored(place), &y = b.stored(place);
    switch (kind) {
        case Kind::Text:
            // Both sides must be Text or Null to compare bytes; any other mix, such as a Whole
            // under a text column, breaks out to sameValue.
            if ((x.is == Is::Text || x.is == Is::Null) && (y.is == Is::Text || y.is == Is::Null))
                return blankless(x.is == Is::Text ? a.bytes(x) : QByteArrayView()) ==
                       blankless(y.is == Is::Text ? b.bytes(y) : QByteArrayView());
            break;
        case Kind::Number:
        case Kind::Money: {
            // The same text is the same number.
            if (x.is == Is::Decimal && y.is == Is::Decimal && a.bytes(x) == b.bytes(y)) return true;
            std::optional<qint64> nx, ny;
            // When either side is Text, Other or an unreadable Decimal, the comparison falls
            // through to sameValue.
            if (storedNumber(a, x, nx) && storedNumber(b, y, ny)) return nx == ny;
            break;
        }
        // Dates always go through sameValue.
        case Kind::Date:
            break;
    }
    return sameValue(kind, a.at(place), b.at(place));
}

template <bool IsLine>
QVector<FieldChange> differences(const QVector<Named>& columns, const Fields<IsLine>& before,
                                 const Fields<IsLine>& after) {
    // The changed columns first, so that the list is made at its size.
    const Named* changed[Fields<IsLine>::kCount];
    // changed holds at most kCount pointers, enough for either column list, and points into
    // columns, which outlives this function.
    int n = 0;
    for (const Named& c : columns)
        if (!sameAt(c.kind, before, after, c.place)) changed[n++] = &c;
    QVector<FieldChange> out;
    if (n == 0) return out;
    out.reserve(n);
    for (int i = 0; i < n; ++i) {
        const Named& c = *changed[i];
        // Written only when someone reads the change.
        out.push_back({c.name, c.label, ShownValue(c.kind, before.at(c.place)),
                       ShownValue(c.kind, after.at(c.place))});
    }
    return out;
}

// What a line holds, for an added or removed one: every column with a value.
QVector<FieldChange> contents(const LineFields& line, bool asBefore) {
    // Values here are written at once through shown(), since a column whose text is empty, a null
    // included, is left out.
    QVector<FieldChange> out;
    for (const Named& c : lineNamed()) {
        // Sequence and goodno are skipped because the LineChange itself carries them.
        if (c.place == kSequence || c.place == kGoodno) continue;
        const QString v = shown(c.kind, line.at(c.place));
        if (v.isEmpty()) continue;
        // The text goes to before for a removed line and to after for an added one; the other side
        // stays empty.
        out.push_back({c.name, c.label, asBefore ? v : QString(), asBefore ? QString() : v});
    }
    return out;
}

int sequenceOf(const LineFields& line) {
    const Stored& s = line.stored(kSequence);
    // A Whole is read as it is; anything else converts through QVariant, giving 0 for a null.
    return s.is == Stored::Is::Whole ? int(s.whole) : line.at(kSequence).toInt();
}

QString goodnoOf(const LineFields& line) {
    const Stored& s = line.stored(kGoodno);
    // Text bytes are trimmed of trailing spaces without a QString detour; other forms go through
    // text().
    if (s.is == Stored::Is::Text) return QString::fromUtf8(blankless(line.bytes(s)));
    return text(line.at(kGoodno));
}

// The old lines by key, the ids (what nearly every line has) apart; a key met twice finds
// its last line.
class OldLines {
  public:
    // Only the id hash is reserved, as ids are the common key.
    explicit OldLines(qsizetype size) { ids_.reserve(size); }
    void insert(const LineKey& k, qsizetype i) {
        // QHash::insert replaces an existing entry, so a repeated key keeps the index of its last
        // line.
        if (k.by == LineKey::By::Id)
            ids_.insert(k.number, i);
        else
            others_.insert(k, i);
    }
    qsizetype find(const LineKey& k) const {
        // Both lookups return -1 where the key is absent.
        if (k.by == LineKey::By::Id) return ids_.value(k.number, -1);
        return others_.value(k, -1);
    }

  private:
    QHash<qint64, qsizetype> ids_;
    QHash<LineKey, qsizetype> others_;
};

}  // namespace

Difference compare(const Version& before, const Version& after) {
    Difference d;
    // Header changes come first and do not depend on the lines.
    d.header = differences(headerNamed(), before.header, after.header);
    QVector<LineKey> oldKeys;
    oldKeys.reserve(before.lines.size());
    OldLines old(before.lines.size());
    // Old keys are kept by index so the removal pass does not compute them again.
    for (const LineFields& line : before.lines) {
        oldKeys.push_back(lineKey(line));
        old.insert(oldKeys.back(), oldKeys.size() - 1);
    }
    // An old line is matched when a line now has its key (the line its key finds is marked).
    QVector<bool> matched(before.lines.size(), false);
    d.lines.reserve(after.lines.size());
    for (const LineFields& line : after.lines) {
        // New lines are visited in their order; a key absent from the old lines makes the line
        // Added with everything it holds.
        const qsizetype at = old.find(lineKey(line));
        QVector<FieldChange> fields;
        LineChange::Kind kind = LineChange::Kind::Changed;
        if (at < 0) {
            kind = LineChange::Kind::Added;
            fields = contents(line, false);
            ++d.added;
        } else {
            // Two new lines with one key both match the same old line and are both compared with
            // it.
            matched[at] = true;
            fields = differences(lineNamed(), before.lines[at], line);
            // A matched line with no differing column is left out of the list and the counts.
            if (fields.isEmpty()) continue;
            ++d.changed;
        }
        d.lines.push_back({kind, sequenceOf(line), goodnoOf(line), std::move(fields)});
    }
    for (qsizetype i = 0; i < before.lines.size(); ++i) {
        if (matched[old.find(oldKeys[i])]) continue;
        const LineFields& line = before.lines[i];
        // Removed lines come after all added and changed ones, in their old order, numbered as
        // they were.
        d.lines.push_back(
            {LineChange::Kind::Removed, sequenceOf(line), goodnoOf(line), contents(line, true)});
        ++d.removed;
    }
    return d;
}

namespace {

// Added lines show only the new value and removed ones only the old; a change shows both, with a
// placeholder for an empty side.
QString fieldText(const FieldChange& f, LineChange::Kind kind) {
    switch (kind) {
        case LineChange::Kind::Added:
            return QStringLiteral("%1 %2").arg(f.label, f.after.text());
        case LineChange::Kind::Removed:
            return QStringLiteral("%1 %2").arg(f.label, f.before.text());
        case LineChange::Kind::Changed:
            break;
    }
    return QStringLiteral("%1 %2 → %3")
        .arg(f.label, f.before.isEmpty() ? QStringLiteral("(空)") : f.before.text(),
             f.after.isEmpty() ? QStringLiteral("(空)") : f.after.text());
}

QString lineText(const LineChange& l) {
    // Each line is indented by two spaces, then the verb, the number, the goodno and, only where
    // there are fields, a separator and the field texts joined.
    const char* verb = l.kind == LineChange::Kind::Added     ? "新增"
                       : l.kind == LineChange::Kind::Removed ? "删除"
                                                             : "更改";
    QStringList parts;
    for (const FieldChange& f : l.fields) parts << fieldText(f, l.kind);
    return QStringLiteral("  %1 第%2行 货号 %3%4")
        .arg(QString::fromUtf8(verb))
        .arg(l.sequence)
        .arg(l.goodno,
             parts.isEmpty() ? QString() : QStringLiteral("：") + parts.join(QStringLiteral("；")));
}

}  // namespace

QStringList summary(const Version& current, const std::optional<Version>& archived,
                    const ArchiveInfo& info) {
    const auto& h = current.header;
    // A local Column gives the total its Money kind and its name; total_amount is also among
    // headerColumns.
    static const Column total{"total_amount", "总金额", Kind::Money};
    QStringList out;
    // Without an archive the lines describe the current version alone: supplier, contract number,
    // total and line count.
    if (!archived) {
        out << QStringLiteral("首次签字，没有已签字的版本可比较。")
            << QStringLiteral("工厂：%1").arg(text(h.value(QStringLiteral("supplier"))))
            << QStringLiteral("外销合同号：%1").arg(text(h.value(QStringLiteral("numc"))))
            << QStringLiteral("总金额：%1")
                   .arg(shown(total.kind, h.value(QLatin1String(total.name))))
            << QStringLiteral("明细：共 %1 行").arg(current.lines.size());
        return out;
    }
    // The archive is passed first, so before is the signed version and after the current one.
    const Difference d = compare(*archived, current);
    out << QStringLiteral("与第%1次存档（%2，%3）相比：")
               .arg(info.archiveNo)
               .arg(info.archived.isValid()
                        ? info.archived.toString(QStringLiteral("yyyy.MM.dd HH:mm"))
                        : QString(),
                    info.archivedBy.trimmed());
    // The totals are shown even when they are the same.
    out << QStringLiteral("总金额：%1 → %2")
               .arg(shown(total.kind, archived->header.value(QLatin1String(total.name))),
                    shown(total.kind, h.value(QLatin1String(total.name))));
    // With nothing changed, the summary ends after the totals.
    if (d.empty()) {
        out << QStringLiteral("内容没有变化。");
        return out;
    }
    // The header count is the number of changed columns; the line counts come from compare(),
    // which skips unchanged matched lines.
    out << QStringLiteral("表头更改 %1 项；明细新增 %2 行，删除 %3 行，更改 %4 行。")
               .arg(d.header.size())
               .arg(d.added)
               .arg(d.removed)
               .arg(d.changed);
    if (!d.header.isEmpty()) {
        out << QStringLiteral("表头：");
        // Header changes use the Changed form, with both sides shown.
        for (const FieldChange& f : d.header)
            out << QStringLiteral("  ") + fieldText(f, LineChange::Kind::Changed);
    }
    if (!d.lines.isEmpty()) {
        out << QStringLiteral("明细：");
        for (const LineChange& l : d.lines) out << lineText(l);
    }
    return out;
}

}  // namespace corvane::contract_diff
