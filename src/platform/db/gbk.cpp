#include "platform/db/gbk.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>

namespace corvane::gbk {
namespace {

QByteArray convert(const char* to, const char* from, const QByteArray& in) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return {};
    QByteArray out(in.size() * 4 + 16, '\0');
    char* src = const_cast<char*>(in.constData());
    size_t srcLeft = in.size();
    char* dst = out.data();
    size_t dstLeft = out.size();
    while (srcLeft > 0) {
        if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) != static_cast<size_t>(-1)) break;
        if (errno == EILSEQ || errno == EINVAL) {
            // Unmappable or cut-off input: show it as '?' rather than lose the rest.
            ++src;
            --srcLeft;
            if (dstLeft > 0) {
                *dst++ = '?';
                --dstLeft;
            }
        } else {
            break;
        }
    }
    iconv_close(cd);
    out.truncate(out.size() - static_cast<int>(dstLeft));
    return out;
}

}  // namespace

namespace {
// GBK keeps the ASCII bytes as they are: text of those alone needs no converter, which
// costs more to open than most texts take to convert (codes, numbers, dates).
bool plainAscii(const char* bytes, qsizetype length) {
    for (qsizetype i = 0; i < length; ++i)
        if (static_cast<unsigned char>(bytes[i]) >= 0x80) return false;
    return true;
}
bool plainAscii(const QString& text) {
    for (QChar c : text)
        if (c.unicode() >= 0x80) return false;
    return true;
}
}  // namespace

QByteArray encode(const QString& text) {
    if (plainAscii(text)) return text.toLatin1();
    return convert("GBK", "UTF-8", text.toUtf8());
}

QString decode(const QByteArray& bytes) {
    if (plainAscii(bytes.constData(), bytes.size())) return QString::fromLatin1(bytes);
    return QString::fromUtf8(convert("UTF-8", "GBK", bytes));
}

QString decode(const char* bytes, int length) {
    if (plainAscii(bytes, length)) return QString::fromLatin1(bytes, length);
    return decode(QByteArray(bytes, length));
}

int byteLength(const QString& text) {
    int n = 0;
    for (QChar c : text) {
        if (c.isLowSurrogate()) continue;
        n += c.unicode() < 0x80 ? 1 : 2;
    }
    return n;
}

qsizetype fit(const QString& text, int maxBytes, int* bytes) {
    int n = 0;
    qsizetype i = 0;
    for (; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isLowSurrogate()) continue;
        const int w = c.unicode() < 0x80 ? 1 : 2;
        if (n + w > maxBytes) break;
        n += w;
    }
    if (bytes) *bytes = n;
    return i;
}

QString truncate(const QString& text, int maxBytes) {
    return text.left(fit(text, maxBytes));
}

QString padFixed(const QString& text, int width) {
    // One pass to find where the text ends within the width, one allocation for the result:
    // every fixed-width value of a save comes through here.
    int n = 0;
    const qsizetype i = fit(text, width, &n);
    if (i == text.size() && n == width) return text;
    QString out(i + (width - n), Qt::Uninitialized);
    QChar* d = out.data();
    std::copy(text.constData(), text.constData() + i, d);
    std::fill(d + i, d + out.size(), QLatin1Char(' '));
    return out;
}

QString rtrim(const QString& text) {
    int end = text.size();
    while (end > 0 && text.at(end - 1) == QLatin1Char(' ')) --end;
    return text.left(end);
}

}  // namespace corvane::gbk
