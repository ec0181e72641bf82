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

// A printed value set into its element's box.
struct FittedText {
    FontSpec font;        // the designed type, or a smaller size of it
    QStringList lines;    // one line unless the value wrapped; none for an empty value
    bool elided = false;  // the last line ends in "…": the box holds no more of the value
};

// The smallest size a value shrinks to before it wraps instead: 70 % of the designed size,
// and never below 6 pt. Set smaller than 70 % a value stands out from the column or line it
// belongs to and reads as a different kind of figure; below 6 pt the strokes of Song and
// Ming characters run together on a 600 dpi office printer. A type designed at 6 pt or less
// does not shrink.
double shrinkFloor(double points);
// The step the size goes down by: half a point, so that a value is set no smaller than it
// needs and the sizes in one column stay few.
constexpr double kShrinkStep = 0.5;

// Fits a value into a box of that size (layout units). A value that fits on one line keeps
// the designed type. One that does not shrinks step by step down to the floor and takes the
// first size at which it fits on one line. Wider still, it wraps at the floor into as many
// lines as the box's height holds (at least one; a height of 0 holds one line of the
// designed type), and when even these do not hold it the last ends in "…", never in a part
// of a character. A box without width (a text as wide as it is) takes the value as it is.
FittedText fitText(const Measurer& m, const FontSpec& font, const QString& text, const QSizeF& box);
// The height of fitted lines: one line of the designed type for a single line (a shrunk
// value sits on the designed line), the lines' own pitch for wrapped ones.
double fittedHeight(const Measurer& m, const FontSpec& designed, const FittedText& fitted);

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
    QString band;               // for the text dump
    double designedPoints = 0;  // the element's size when the text was set smaller to fit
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
// the text (or the kind of a shape) with "(size/designed size pt)" after a text set smaller
// to fit, for comparison with a reference.
QString dump(const Document& doc);

}  // namespace corvane::report
