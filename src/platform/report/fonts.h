#pragma once
#include <QFont>
#include <QString>
#include <QStringList>

#include "platform/report/report.h"

namespace corvane::report {

// The installed faces that stand for a face the report names, first choice first: 宋体 and
// the report's default to AR PL UMing, 隶书 and 仿宋_GB2312 to AR PL UKai, Arial to
// Liberation Sans (same widths) with UMing for the Chinese characters it lacks. Chosen
// here, never by the font system's guess, so that a PDF looks the same on every machine.
QStringList mappedFaces(const QString& reportFace);
// Every face mappedFaces can answer, for checking that they are installed.
QStringList allMappedFaces();
// The font for a type of the report.
QFont mappedFont(const FontSpec& spec);

}  // namespace corvane::report
