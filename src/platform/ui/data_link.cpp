#include "platform/ui/data_link.h"

#include <QApplication>
#include <QEvent>
#include <QLocale>
#include <QWidget>
#include <cmath>
#include <optional>

#include "platform/db/errors.h"
#include "platform/db/gbk.h"
#include "platform/money/money.h"
#include "platform/prompt/dialogs.h"
#include "platform/ui/date_format.h"

namespace corvane::ui {

bool runGuarded(const std::function<void()>& action) {
    try {
        action();
        return true;
    } catch (const db::AbortError&) {
        return false;
    } catch (const db::DbError& e) {
        prompt::dialogs().errorReport(e.message());
        return false;
    }
}

QString formatMoney(double amount) {
    // Grouped by thousands with two decimals whatever the workstation's locale says, and the
    // same fen as the printed contract and its capital figures.
    if (const std::optional<qint64> fen = money::fen(amount)) return money::figures(*fen, 2, true);
    static const QLocale english(QLocale::English, QLocale::UnitedStates);
    return english.toString(amount, 'f', 2);  // not a number, or beyond any contract
}

QString numberText(double v) {
    // Most quantities, prices and rates have a few decimals: written from the integer of
    // their hundredths or ten-thousandths they read as the 15 digits would write them, without
    // the digit generation that costs a move more than the rest of the formatting.
    if (std::isfinite(v) && !(v == 0 && std::signbit(v))) {
        for (const qint64 scale : {qint64(1), qint64(100), qint64(10000)}) {
            const double scaled = v * double(scale);
            if (!(std::fabs(scaled) < 1e15)) break;
            const qint64 n = qint64(std::llround(scaled));
            if (double(n) / double(scale) != v) continue;
            QString digits = QString::number(n < 0 ? -n : n);
            const int decimals = scale == 1 ? 0 : scale == 100 ? 2 : 4;
            if (decimals > 0) {
                if (digits.size() <= decimals)
                    digits.prepend(QString(decimals + 1 - digits.size(), QLatin1Char('0')));
                digits.insert(digits.size() - decimals, QLatin1Char('.'));
                qsizetype end = digits.size();
                while (digits.at(end - 1) == QLatin1Char('0')) --end;
                if (digits.at(end - 1) == QLatin1Char('.')) --end;
                digits.truncate(end);
            }
            if (n < 0) digits.prepend(QLatin1Char('-'));
            return digits;
        }
    }
    return QString::number(v, 'g', 15);
}

QString displayText(const db::ColumnInfo* column, const QVariant& value, bool fullNumber) {
    if (value.isNull() || !value.isValid()) return {};
    const int type = value.metaType().id();
    if (!fullNumber && column && column->kind == db::ColumnKind::Money && type == QMetaType::Double)
        return formatMoney(value.toDouble());
    if (type == QMetaType::QDateTime) return formatDate(value.toDateTime().date());
    if (type == QMetaType::QDate) return formatDate(value.toDate());
    if (type == QMetaType::Double) return numberText(value.toDouble());
    if (column && column->kind == db::ColumnKind::DateTime) {
        const QDateTime dt = QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
        if (dt.isValid()) return formatDate(dt.date());
    }
    return gbk::rtrim(value.toString());
}

QVariant parseInput(const db::ColumnInfo* column, const QString& text) {
    const QString t = text.trimmed();
    if (!column) return text.isEmpty() ? QVariant() : QVariant(text);
    switch (column->kind) {
        case db::ColumnKind::Int:
        case db::ColumnKind::Serial: {
            if (t.isEmpty()) return {};
            bool ok = false;
            const int n = t.toInt(&ok);
            if (!ok) throw db::DbError(QStringLiteral("'%1' is not a valid integer value").arg(t));
            return n;
        }
        case db::ColumnKind::Real:
        case db::ColumnKind::Money: {
            if (t.isEmpty()) return {};
            bool ok = false;
            const double d = t.toDouble(&ok);
            // "nan" and "inf" read as numbers, but no amount or quantity is one.
            if (!ok || !std::isfinite(d))
                throw db::DbError(
                    QStringLiteral("'%1' is not a valid floating point value").arg(t));
            return d;
        }
        case db::ColumnKind::DateTime: {
            if (t.isEmpty()) return {};
            const QDate d = parseDate(t);
            if (!d.isValid()) throw db::DbError(QStringLiteral("'%1' is not a valid date").arg(t));
            return QDateTime(d, QTime(0, 0));
        }
        default:
            return text.isEmpty() ? QVariant() : QVariant(text);
    }
}

bool commitFocusedEditor(QWidget* window) {
    if (!window) return true;
    for (QWidget* w = window->window()->focusWidget(); w; w = w->parentWidget()) {
        if (auto* editor = dynamic_cast<PendingEditor*>(w)) return editor->commit();
        if (w->isWindow()) break;
    }
    return true;
}

DataLink::DataLink(QObject* owner) : QObject(owner) {}

void DataLink::setDeferWhileHidden(bool on) {
    auto* control = qobject_cast<QWidget*>(parent());
    if (deferring_) deferring_->removeEventFilter(this);
    deferring_ = on ? control : nullptr;
    if (deferring_) deferring_->installEventFilter(this);
    if (!deferring_ && stale_) {
        stale_ = false;
        changed(-1);
    }
}

bool DataLink::eventFilter(QObject* watched, QEvent* event) {
    if (watched == deferring_ && event->type() == QEvent::Show && stale_) {
        stale_ = false;
        changed(-1);
    }
    return QObject::eventFilter(watched, event);
}

void DataLink::setField(db::Dataset* dataset, const QString& field) {
    seen_ = false;
    stale_ = false;
    indexOf_ = nullptr;  // another dataset may sit where a deleted one was
    if (dataset_) disconnect(dataset_, nullptr, this, nullptr);
    dataset_ = dataset;
    field_ = field;
    if (dataset_) {
        // Every reset of a dataset ends in currentChanged as well: the control hears of it
        // once, not twice per move.
        connect(dataset_, &db::Dataset::currentChanged, this, [this] { changed(-1); });
        connect(dataset_, &db::Dataset::fieldChanged, this, &DataLink::changed);
    }
    emit refreshNeeded();
}

void DataLink::changed(int field) {
    // While this link writes, the control already shows what it wrote.
    if (writing_) return;
    if (deferring_ && !deferring_->isVisible() && deferring_->window()->isVisible()) {
        // Hidden on a shown window: shown again as it comes into view.
        if (field < 0 || field == fieldIndex()) stale_ = true;
        return;
    }
    const int index = fieldIndex();
    if (field >= 0 && field != index) return;
    // A move, a re-read or a rule writing the field: a control that shows the very value
    // it was last told to (and has not been typed into since) is left alone.
    const QVariant v = hasRecord() ? dataset_->field(index).value() : QVariant();
    if (seen_ && index == seenIndex_ && indexVersion_ == seenVersion_ &&
        v.typeId() == seenValue_.typeId() && v == seenValue_)
        return;
    seen_ = true;
    seenIndex_ = index;
    seenVersion_ = indexVersion_;
    seenValue_ = v;
    emit refreshNeeded();
}

int DataLink::fieldIndex() const {
    if (!dataset_ || !dataset_->active()) return -1;
    // Every control of a dataset hears of every field's change: a look-up by name each
    // time cost more than the change.
    if (indexOf_ != dataset_ || indexVersion_ != dataset_->columnsVersion()) {
        index_ = dataset_->fieldIndex(field_);
        indexOf_ = dataset_;
        indexVersion_ = dataset_->columnsVersion();
    }
    return index_;
}

const db::ColumnInfo* DataLink::column() const {
    const int i = fieldIndex();
    return i < 0 ? nullptr : &dataset_->columns().at(i);
}

bool DataLink::hasRecord() const {
    return fieldIndex() >= 0 && !dataset_->isEmpty();
}

QVariant DataLink::value() const {
    // By the index already looked up: the name's look-up cost more than the value.
    return hasRecord() ? dataset_->field(fieldIndex()).value() : QVariant();
}

bool DataLink::startEdit() {
    seen_ = false;
    if (!hasRecord() || dataset_->readOnly()) return false;
    if (dataset_->editing()) return true;
    writing_ = true;
    const bool ok = runGuarded([this] { dataset_->edit(); });
    writing_ = false;
    return ok;
}

bool DataLink::write(const QVariant& value) {
    if (!startEdit()) return false;
    writing_ = true;
    const bool ok = runGuarded([&] { dataset_->setValue(field_, value); });
    writing_ = false;
    return ok;
}

}  // namespace corvane::ui
