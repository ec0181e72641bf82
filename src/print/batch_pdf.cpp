// The batch print of a list of contracts into one PDF file.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPdfWriter>
#include <QScopeGuard>
#include <QUuid>

#include "platform/db/errors.h"
#include "platform/db/gbk.h"
#include "platform/report/device.h"
#include "print/fmprint.h"

using namespace corvane;

namespace {

// Converts the report's page size to millimetres. The fuzzy match lets Qt pick a standard size in
// either orientation.
QPageSize pageSizeOf(const QSizeF& units) {
    return QPageSize(QSizeF(report::toMm(units.width()), report::toMm(units.height())),
                     QPageSize::Millimeter, QString(), QPageSize::FuzzyOrientationMatch);
}

}  // namespace

// Returns an empty string on success, or else the message to show. *cancelled is true only when
// progress stopped the batch, which also returns an empty string.
QString TfmPrint::writeContractsPdf(const QStringList& ordernos, const QString& path,
                                    const print::PrintOptions& options,
                                    const std::function<bool(int, int)>& progress,
                                    bool* cancelled) {
    if (cancelled) *cancelled = false;
    const QFileInfo target(path);
    const QString cannot = QStringLiteral("PDF文件不能写入：%1").arg(target.absoluteFilePath());
    if (ordernos.isEmpty()) return QStringLiteral("没有要打印的合同。");
    // Moving to another contract would have to save or drop the user's edit.
    if (dm->hasUnsavedChanges()) return db::PendingChangesError::message();
    // The file is written under a hidden temporary name in the target's directory. An earlier file
    // at the target path stays intact until the whole batch succeeds.
    const QString temp = target.absoluteDir().filePath(
        QStringLiteral(".%1.%2.part")
            .arg(target.fileName(), QUuid::createUuid().toString(QUuid::Id128).left(8)));
    {
        // Checks that the directory can be written before any contract is moved to. The empty file
        // is reused by the writer.
        QFile probe(temp);
        if (!probe.open(QIODevice::WriteOnly)) return cannot;
    }
    // Remembers the contract on screen so it can be shown again after the batch.
    const QString shown =
        dm->tbA.active() && !dm->tbA.isEmpty()
            ? gbk::rtrim(dm->tbA.value(QStringLiteral("orderno")).toString()).trimmed()
            : QString();
    QString error;
    bool stopped = false;
    {
        QPdfWriter writer(temp);
        writer.setCreator(QStringLiteral("Corvane"));
        writer.setPageLayout(
            QPageLayout(pageSizeOf(report_.report().pageSize), QPageLayout::Portrait, QMarginsF()));
        QPainter painter;
        // Set up once for the batch: the company, the code lists and the options, the fonts
        // measured at the writer's resolution, each signer's picture read once.
        prepareShared(options);
        const report::DeviceMeasurer measurer(&writer);
        QHash<QString, QImage> signatures;
        signatures_ = &signatures;
        // The pointer to the local signature cache is cleared before the cache goes out of scope,
        // on every exit path.
        const auto forget = qScopeGuard([this] { signatures_ = nullptr; });
        // Stops at the first contract that fails.
        for (int i = 0; i < ordernos.size() && error.isEmpty(); ++i) {
            const QString wanted = ordernos.at(i).trimmed();
            if (!dm->locateKey(wanted)) {
                error = QStringLiteral("没有这个合同: ") + wanted;
                break;
            }
            dm->showKeyListContract();
            prepareContract(options);
            const report::Document doc = report_.run(measurer);
            // The painter starts only once the first document is built. Every later contract
            // begins on a new page.
            if (i == 0) {
                if (!painter.begin(&writer)) {
                    error = cannot;
                    break;
                }
            } else {
                writer.newPage();
            }
            report::paintDocument(painter, writer, doc);
            // For example, after the third of 10 contracts the call is progress(3, 10). A false
            // answer stops the batch.
            if (progress && !progress(i + 1, int(ordernos.size()))) {
                stopped = true;
                break;
            }
        }
        // A failure to finish the file counts only when no earlier error was recorded.
        if (painter.isActive() && !painter.end() && error.isEmpty()) error = cannot;
    }
    // The previously shown contract is restored even after an error or a cancel.
    if (!shown.isEmpty() && dm->locateKey(shown)) dm->showKeyListContract();
    if (stopped || !error.isEmpty()) {
        // A failed or cancelled batch leaves no partial file behind.
        QFile::remove(temp);
        if (cancelled) *cancelled = stopped;
        return error;
    }
    // The finished file takes the final name; one there before is replaced only now.
    if (QFile::exists(path) && !QFile::remove(path)) {
        QFile::remove(temp);
        return cannot;
    }
    if (!QFile::rename(temp, path)) {
        QFile::remove(temp);
        return cannot;
    }
    return {};
}
