#pragma once
#include <QByteArray>
#include <QString>

// Code page 936 (GBK): the module's texts travel and are measured in it.
namespace corvane::gbk {

QByteArray encode(const QString& text);
QString decode(const QByteArray& bytes);
QString decode(const char* bytes, int length);

// Bytes the text takes in GBK: two for every character outside ASCII.
int byteLength(const QString& text);
// Characters of the longest head of text that fits in maxBytes GBK bytes (never splits a
// character); bytes, when given, gets the bytes they take.
qsizetype fit(const QString& text, int maxBytes, int* bytes = nullptr);
// The longest head of text that fits in maxBytes GBK bytes (never splits a character).
QString truncate(const QString& text, int maxBytes);
// Blank-padded to width bytes, as a char(width) column holds it; longer text is cut.
QString padFixed(const QString& text, int width);
// Text without its trailing blanks: how fixed-width values are compared.
QString rtrim(const QString& text);

}  // namespace corvane::gbk
