#pragma once
// The banded report engine: bands of elements laid out in 1/120 inch, painted to a
// printer, the print preview window or a PDF file.
#include <QImage>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <functional>

namespace corvane::report {

// The layout unit is 1/120 inch; positions are given in millimetres and converted once.
constexpr double kUnitsPerInch = 120.0;
constexpr double mm(double millimetres) {
    return millimetres * kUnitsPerInch / 25.4;
}
constexpr double toMm(double units) {
    return units * 25.4 / kUnitsPerInch;
}
inline QRectF mmRect(double x, double y, double w, double h) {
    return QRectF(mm(x), mm(y), mm(w), mm(h));
}

// A type as the report names it; fonts.h maps the name to an installed face.
struct FontSpec {
    FontSpec(QString family = {}, double points = 9, bool bold = false, bool underline = false)
        : family(std::move(family)), points(points), bold(bold), underline(underline) {}
    QString family;
    double points = 9;
    bool bold = false;
    bool underline = false;
    bool operator==(const FontSpec& o) const {
        return family == o.family && points == o.points && bold == o.bold &&
               underline == o.underline;
    }
};

enum class ElementKind {
    Text,        // one line: a label or a data text, aligned in its width
    Block,       // free text wrapped in its width, as tall as its height says
    Frame,       // a rectangle
    Rule,        // a line from the rectangle's top left to its bottom right
    Picture,     // an image stretched into the rectangle
    PageNumber,  // the page's number, aligned in its width
};

struct Element {
    Element(QString name = {}, ElementKind kind = ElementKind::Text, QRectF rect = {},
            FontSpec font = {}, Qt::Alignment align = Qt::AlignLeft, QString text = {},
            double penWidth = 1)
        : name(std::move(name)),
          kind(kind),
          rect(rect),
          font(std::move(font)),
          align(align),
          text(std::move(text)),
          penWidth(penWidth) {}
    QString name;
    ElementKind kind = ElementKind::Text;
    QRectF rect;  // layout units, from the band's top left
    FontSpec font;
    Qt::Alignment align = Qt::AlignLeft;
    QString text;
    double penWidth = 1;  // in normal line widths
    QImage picture;
    bool visible = true;
};

class Measurer;

// What a band's hooks may ask while the report is laid out.
struct BandContext {
    const Measurer& measurer;
    int row = -1;  // the detail row being printed; -1 outside the detail band
    int page = 0;  // 1-based
};

enum class BandKind { PageHeader, Detail, Summary, Child, PageFooter };

struct Band {
    Band(QString name = {}, BandKind kind = BandKind::Detail, double height = 0)
        : name(std::move(name)), kind(kind), height(height) {}
    QString name;
    BandKind kind = BandKind::Detail;
    double height = 0;  // layout units
    bool visible = true;
    QList<Element> elements;
    std::function<void(Band&, BandContext&)> beforePrint;
    std::function<void(Band&, BandContext&)> afterPrint;

    // The element of that name; a missing name is a fault of the report's definition.
    Element& element(const QString& elementName);
    Element* find(const QString& elementName);
    Element& add(Element e) {
        elements.append(std::move(e));
        return elements.last();
    }
};

// A report: the page, five bands and the number of detail rows.
struct Report {
    QSizeF pageSize{mm(210), mm(297)};
    double marginLeft = mm(10), marginTop = mm(10), marginRight = mm(10), marginBottom = mm(10);
    Band pageHeader{QString(), BandKind::PageHeader};
    Band detail{QString(), BandKind::Detail};
    Band summary{QString(), BandKind::Summary};
    Band child{QString(), BandKind::Child};
    Band pageFooter{QString(), BandKind::PageFooter};
    int rowCount = 0;
    // Run before anything is laid out.
    std::function<void()> beforeReport;

    QList<Band*> bands() { return {&pageHeader, &detail, &summary, &child, &pageFooter}; }
    // The element of that name in any band, or null.
    Element* find(const QString& elementName);
};

}  // namespace corvane::report
