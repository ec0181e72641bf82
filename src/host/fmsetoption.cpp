#include "host/fmsetoption.h"

#include <QGuiApplication>
#include <QScreen>

namespace corvane::host {

TfmSetOption::TfmSetOption(DataModule* dm, QWidget* parent) : QDialog(parent), dm_(dm) {
    setObjectName(QStringLiteral("fmSetOption"));
    setWindowTitle(QStringLiteral("Tamrix外贸MIS           设置操作选项"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(539, 319);
    setModal(true);
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

}  // namespace corvane::host
