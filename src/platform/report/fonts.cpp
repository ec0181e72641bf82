/*
 * Maps the face names a report uses to fixed installed families and builds the QFont for a report
 * type from them.
 */
#include "platform/report/fonts.h"

namespace corvane::report {

namespace {
const QString kMing = QStringLiteral("AR PL UMing CN");
const QString kKai = QStringLiteral("AR PL UKai CN");
const QString kLatin = QStringLiteral("Liberation Sans");
}  // namespace

QStringList mappedFaces(const QString& reportFace) {
    if (reportFace == QStringLiteral("隶书") || reportFace == QStringLiteral("仿宋_GB2312"))
        return {kKai, kMing};
    // Arial is matched in any case, the two Chinese names only exactly.
    if (reportFace.compare(QStringLiteral("Arial"), Qt::CaseInsensitive) == 0)
        return {kLatin, kMing};
    return {kMing};
}

QStringList allMappedFaces() {
    return {kMing, kKai, kLatin};
}

QFont mappedFont(const FontSpec& spec) {
    QFont f;
    // The list is the fallback order: a character the first face lacks comes from the next.
    f.setFamilies(mappedFaces(spec.family));
    f.setPointSizeF(spec.points);
    f.setBold(spec.bold);
    f.setUnderline(spec.underline);
    // Outlines, not hinted screen shapes: the same widths at every resolution.
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

}  // namespace corvane::report
