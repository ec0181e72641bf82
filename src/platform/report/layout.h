#pragma once
#include <QImage>
#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>

#include "platform/report/report.h"

namespace corvane::report {

// Text metrics in layout units. The real one measures at the resolution of the device the
// pages go to; tests give one of fixed widths.
class Measurer {
  public:
    virtual ~Measurer() = default;
    virtual double textWidth(const FontSpec& font, const QString& text) const = 0;
    virtual double lineHeight(const FontSpec& font) const = 0;
};

// The text broken into lines no wider than width: at line ends in the text, anywhere
// between Chinese characters, at word boundaries in Latin text, and inside a word only
// when the word alone is wider than the line.
QStringList wrapText(const Measurer& m, const FontSpec& font, const QString& text, double width);

// One positioned thing on a laid-out page: a line of text, a rectangle, a rule or a
// picture, in layout units from the page's top left edge.
struct Item {
    ElementKind kind = ElementKind::Text;  // Text, Frame, Rule or Picture
    QRectF rect;
    QString text;
    FontSpec font;
    Qt::Alignment align = Qt::AlignLeft;
    double penWidth = 1;
    QImage picture;
    QString band;  // for the text dump
};

struct Page {
    QList<Item> items;
};

struct Document {
    QSizeF pageSize;
    QList<Page> pages;
};

// Lays the report out into pages: the page header at the top of every page, the detail
// band once per row, then the summary and the child band, the page footer at the bottom of
// every page. The footer's height is kept free on every page before any band is placed; a
// band that does not fit goes to the next page, and one taller than a whole page is cut
// between its lines. Hooks run before and after each band is placed.
Document layout(Report& report, const Measurer& measurer);

// The pages as text, one item a line: page, band, position and size in millimetres, and
// the text (or the kind of a shape), for comparison with a reference.
QString dump(const Document& doc);

}  // namespace corvane::report
