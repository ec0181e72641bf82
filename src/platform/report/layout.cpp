#include "platform/report/layout.h"

#include <QRegularExpression>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <cmath>

namespace corvane::report {

namespace {

QString trimmedRight(const QString& s) {
    qsizetype n = s.size();
    while (n > 0 && s.at(n - 1).isSpace()) --n;
    return s.left(n);
}

// Appends the piece cut after each run of blanks in it.
void appendCutAtBlanks(const QString& piece, QStringList& pieces) {
    qsizetype start = 0;
    for (qsizetype i = 1; i < piece.size(); ++i)
        if (piece.at(i - 1).isSpace() && !piece.at(i).isSpace()) {
            pieces.append(piece.mid(start, i - start));
            start = i;
        }
    pieces.append(piece.mid(start));
}

// Pieces of one paragraph that a line may end after: words with their trailing blanks,
// single Chinese characters. A blank always ends a piece: the line breaker keeps numbers
// apart by blanks ("0574-87300100, 87300101") together, and a line ending there is far
// better than one ending inside a number.
QStringList breakPieces(const QString& paragraph) {
    QStringList pieces;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Line, paragraph);
    qsizetype start = 0;
    while (finder.toNextBoundary() != -1) {
        const qsizetype end = finder.position();
        if (end > start) appendCutAtBlanks(paragraph.mid(start, end - start), pieces);
        start = end;
    }
    if (start < paragraph.size()) appendCutAtBlanks(paragraph.mid(start), pieces);
    return pieces;
}

// Appends the characters of a piece wider than the line, as many as fit on each line.
void splitLongPiece(const Measurer& m, const FontSpec& font, const QString& piece, double width,
                    QString& line, QStringList& lines) {
    for (QChar c : piece) {
        if (!line.isEmpty() && m.textWidth(font, line + c) > width) {
            lines.append(line);
            line.clear();
        }
        line += c;
    }
}

}  // namespace

QStringList wrapText(const Measurer& m, const FontSpec& font, const QString& text, double width) {
    QStringList lines;
    static const QRegularExpression kLineEnd(QStringLiteral("\r\n|\n|\r"));
    for (const QString& paragraph : text.split(kLineEnd)) {
        if (m.textWidth(font, paragraph) <= width) {
            lines.append(paragraph);
            continue;
        }
        QString line;
        for (const QString& piece : breakPieces(paragraph)) {
            const QString candidate = line + piece;
            // Blanks at the end of a line take no room.
            if (m.textWidth(font, trimmedRight(candidate)) <= width) {
                line = candidate;
                continue;
            }
            if (!line.isEmpty()) {
                lines.append(trimmedRight(line));
                line.clear();
            }
            if (m.textWidth(font, piece) > width)
                splitLongPiece(m, font, piece, width, line, lines);
            else
                line = piece;
        }
        lines.append(trimmedRight(line));
    }
    return lines;
}

double shrinkFloor(double points) {
    return std::min(points, std::max(points * 0.7, 6.0));
}

namespace {

// The line shortened until it and "…" fit the width; a surrogate pair goes as a whole.
QString elided(const Measurer& m, const FontSpec& font, QString line, double width) {
    static const QString kEllipsis(QChar(0x2026));
    line = trimmedRight(line);
    while (!line.isEmpty() && m.textWidth(font, line + kEllipsis) > width) {
        line.chop(line.size() > 1 && line.back().isLowSurrogate() ? 2 : 1);
        line = trimmedRight(line);
    }
    return line + kEllipsis;
}

}  // namespace

FittedText fitText(const Measurer& m, const FontSpec& font, const QString& text,
                   const QSizeF& box) {
    FittedText fit{font, {}, false};
    if (text.isEmpty()) return fit;
    const double width = box.width();
    if (width <= 0 || m.textWidth(font, text) <= width) {
        fit.lines = QStringList{text};
        return fit;
    }
    const double floor = shrinkFloor(font.points);
    // Sizes are counted down from the designed one so that each is a whole number of steps
    // below it, the floor last.
    for (int step = 1;; ++step) {
        fit.font.points = std::max(floor, font.points - step * kShrinkStep);
        if (m.textWidth(fit.font, text) <= width) {
            fit.lines = QStringList{text};
            return fit;
        }
        if (fit.font.points <= floor) break;
    }
    QStringList lines = wrapText(m, fit.font, text, width);
    lines.removeAll(QString());  // a blank line of the value is room the box does not have
    if (lines.isEmpty()) return fit;
    const double height = box.height() > 0 ? box.height() : m.lineHeight(font);
    const double pitch = m.lineHeight(fit.font);
    // A hair of tolerance: heights summed from line heights should hold those lines.
    const double room = std::max(1.0, std::floor((height + 0.01) / pitch));
    if (double(lines.size()) > room) {
        lines = lines.mid(0, qsizetype(room));
        lines.last() = elided(m, fit.font, lines.last(), width);
        fit.elided = true;
    }
    fit.lines = lines;
    return fit;
}

double fittedHeight(const Measurer& m, const FontSpec& designed, const FittedText& fitted) {
    return std::max(m.lineHeight(designed), fitted.lines.size() * m.lineHeight(fitted.font));
}

namespace {

class Layouter {
  public:
    Layouter(Report& r, const Measurer& m) : r_(r), m_(m) {
        doc_.pageSize = r.pageSize;
        footerTop_ = r.pageSize.height() - r.marginBottom - r.pageFooter.height;
    }

    Document run() {
        if (r_.beforeReport) r_.beforeReport();
        startPage();
        for (int row = 0; row < r_.rowCount; ++row) place(r_.detail, row);
        place(r_.summary, -1);
        place(r_.child, -1);
        endPage();
        return std::move(doc_);
    }

  private:
    // The band's visible elements as page items with the band's top at 0.
    QList<Item> itemsOf(const Band& band, int page) const {
        QList<Item> items;
        for (const Element& e : band.elements) {
            // What starts below the band's bottom does not print with it.
            if (!e.visible || e.rect.top() >= band.height) continue;
            Item it;
            it.band = band.name;
            it.rect = e.rect.translated(r_.marginLeft, 0);
            it.font = e.font;
            it.align = e.align;
            it.penWidth = e.penWidth;
            switch (e.kind) {
                case ElementKind::Text:
                case ElementKind::PageNumber: {
                    it.kind = ElementKind::Text;
                    const QString text =
                        e.kind == ElementKind::PageNumber ? QString::number(page) : e.text;
                    if (text.isEmpty()) continue;
                    // A left-aligned text without a width of its own is as wide as it is.
                    if (it.rect.width() <= 0) {
                        it.text = text;
                        it.rect.setHeight(m_.lineHeight(e.font));
                        it.rect.setWidth(m_.textWidth(e.font, it.text));
                        items.append(it);
                        break;
                    }
                    const FittedText fit = fitText(m_, e.font, text, e.rect.size());
                    const double pitch = m_.lineHeight(fit.font);
                    // A single shrunk line sits on the designed line's foot, level with the
                    // texts beside it; wrapped lines start at the box's top.
                    const double top = fit.lines.size() == 1
                                           ? it.rect.y() + m_.lineHeight(e.font) - pitch
                                           : it.rect.y();
                    for (int i = 0; i < fit.lines.size(); ++i) {
                        Item line = it;
                        line.text = fit.lines[i];
                        line.font = fit.font;
                        line.rect = QRectF(it.rect.x(), top + i * pitch, it.rect.width(), pitch);
                        if (fit.font.points != e.font.points) line.designedPoints = e.font.points;
                        items.append(line);
                    }
                    break;
                }
                case ElementKind::Block: {
                    const QStringList lines = wrapText(m_, e.font, e.text, e.rect.width());
                    if (e.text.trimmed().isEmpty()) break;
                    // Lines share the block's height, never more than their natural pitch:
                    // a compressed block sets its lines closer, it drops none.
                    const double natural = m_.lineHeight(e.font);
                    const double pitch =
                        std::min(natural, std::max(1.0, e.rect.height() - 1) / lines.size());
                    for (int i = 0; i < lines.size(); ++i) {
                        if (lines[i].isEmpty()) continue;
                        Item line = it;
                        line.kind = ElementKind::Text;
                        line.text = lines[i];
                        line.rect =
                            QRectF(it.rect.x(), it.rect.y() + i * pitch, e.rect.width(), natural);
                        items.append(line);
                    }
                    break;
                }
                case ElementKind::Frame:
                case ElementKind::Rule:
                    it.kind = e.kind;
                    items.append(it);
                    break;
                case ElementKind::Picture:
                    if (e.picture.isNull()) break;
                    it.kind = ElementKind::Picture;
                    it.picture = e.picture;
                    items.append(it);
                    break;
            }
        }
        return items;
    }

    void put(const QList<Item>& items, double top) {
        QList<Item>& out = doc_.pages.last().items;
        for (Item it : items) {
            it.rect.translate(0, top);
            out.append(std::move(it));
        }
    }

    void startPage() {
        doc_.pages.append(Page{});
        y_ = r_.marginTop;
        fresh_ = true;
        Band& h = r_.pageHeader;
        BandContext ctx{m_, -1, int(doc_.pages.size())};
        if (h.beforePrint) h.beforePrint(h, ctx);
        if (h.visible) {
            put(itemsOf(h, ctx.page), y_);
            y_ += h.height;
        }
        if (h.afterPrint) h.afterPrint(h, ctx);
    }

    void endPage() {
        Band& f = r_.pageFooter;
        BandContext ctx{m_, -1, int(doc_.pages.size())};
        if (f.beforePrint) f.beforePrint(f, ctx);
        if (f.visible) put(itemsOf(f, ctx.page), footerTop_);
        if (f.afterPrint) f.afterPrint(f, ctx);
    }

    void newPage() {
        endPage();
        startPage();
    }

    void place(Band& band, int row) {
        BandContext ctx{m_, row, int(doc_.pages.size())};
        if (band.beforePrint) band.beforePrint(band, ctx);
        if (band.visible) {
            if (y_ + band.height > footerTop_ && !fresh_) {
                newPage();
                ctx.page = int(doc_.pages.size());
            }
            QList<Item> items = itemsOf(band, ctx.page);
            double height = band.height;
            while (y_ + height > footerTop_ + 0.01) {
                cutAcrossPages(items, height);
                ctx.page = int(doc_.pages.size());
            }
            put(items, y_);
            y_ += height;
            fresh_ = false;
        }
        if (band.afterPrint) band.afterPrint(band, ctx);
    }

    // A band taller than what is left of a fresh page: what lies above the cut stays on
    // this page, the rest (shapes cut in two) moves to the top of the next one. A text line
    // is never cut: the cut moves up to its top.
    void cutAcrossPages(QList<Item>& items, double& height) {
        double cut = footerTop_ - y_;
        for (const Item& it : items)
            if (it.kind == ElementKind::Text && it.rect.top() < cut && it.rect.bottom() > cut &&
                it.rect.top() > 0)
                cut = std::min(cut, it.rect.top());
        QList<Item> here, rest;
        for (const Item& it : items) {
            if (it.rect.bottom() <= cut + 0.01) {
                here.append(it);
            } else if (it.rect.top() >= cut || it.kind == ElementKind::Text ||
                       it.kind == ElementKind::Picture) {
                Item moved = it;
                moved.rect.translate(0, -std::min(cut, it.rect.top()));
                rest.append(moved);
            } else {
                Item top = it, bottom = it;
                top.rect.setBottom(cut);
                bottom.rect.setTop(0);
                bottom.rect.setHeight(it.rect.bottom() - cut);
                here.append(top);
                rest.append(bottom);
            }
        }
        put(here, y_);
        items = rest;
        height -= cut;
        fresh_ = false;
        newPage();
    }

    Report& r_;
    const Measurer& m_;
    Document doc_;
    double footerTop_ = 0;
    double y_ = 0;
    bool fresh_ = true;  // no band but the page header on the page yet
};

const char* kindName(ElementKind k) {
    switch (k) {
        case ElementKind::Frame:
            return "frame";
        case ElementKind::Rule:
            return "rule";
        case ElementKind::Picture:
            return "picture";
        default:
            return "text";
    }
}

}  // namespace

Document layout(Report& report, const Measurer& measurer) {
    return Layouter(report, measurer).run();
}

QString dump(const Document& doc) {
    QString out;
    const auto f = [](double units) { return QString::number(toMm(units), 'f', 1); };
    for (int p = 0; p < doc.pages.size(); ++p) {
        for (const Item& it : doc.pages[p].items) {
            QString what =
                it.kind == ElementKind::Text ? it.text : QString::fromLatin1(kindName(it.kind));
            if (it.designedPoints > 0)
                what += QStringLiteral(" (%1/%2pt)").arg(it.font.points).arg(it.designedPoints);
            out += QStringLiteral("%1 %2 %3,%4 %5x%6 %7\n")
                       .arg(p + 1)
                       .arg(it.band, f(it.rect.x()), f(it.rect.y()), f(it.rect.width()),
                            f(it.rect.height()), what);
        }
    }
    return out;
}

}  // namespace corvane::report
