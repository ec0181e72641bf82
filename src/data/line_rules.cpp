// The goods lines' rules: a line changes only while the header may, every change puts the
// header into edit so the next header save carries it, new lines are numbered in steps of
// 10 and take the last description over, and the amount follows quantity and price.
#include <cmath>

#include "data/data_module.h"
#include "data/totals.h"
#include "platform/db/errors.h"
#include "platform/db/gbk.h"
#include "platform/prompt/dialogs.h"
#include "state/main_state.h"

namespace corvane {

namespace {

const QString kPerUnitCaption = QStringLiteral("购买单价");
const QString kLumpSumCaption = QStringLiteral("购买金额");

// The caption a field of the line panel goes by, for the messages about its value.
QString fieldCaption(const QString& field) {
    if (field.compare(QLatin1String("quantity"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("数量");
    if (field.compare(QLatin1String("price"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("单价");
    return QStringLiteral("金额");
}

bool isAmountInput(const QString& field) {
    return field.compare(QLatin1String("quantity"), Qt::CaseInsensitive) == 0 ||
           field.compare(QLatin1String("price"), Qt::CaseInsensitive) == 0 ||
           field.compare(QLatin1String("IsPrint_quantity"), Qt::CaseInsensitive) == 0;
}

}  // namespace

void DataModule::registerLineRules() {
    TbB.beforeInsert = [this](db::Dataset&) { TbBBeforeInsert(); };
    TbB.onNewRecord = [this](db::Dataset&) { TbBNewRecord(); };
    TbB.beforeEdit = [this](db::Dataset&) { TbBBeforeEdit(); };
    TbB.beforeDelete = [this](db::Dataset&) { TbBBeforeEdit(); };
    TbB.beforePost = [this](db::Dataset&) { tbBQuantityChange(); };
    TbB.afterPost = [this](db::Dataset&) { prSyncDefault(); };
    TbB.afterScroll = [this](db::Dataset&) { prSyncDefault(); };
    TbB.afterCancel = [this](db::Dataset&) { TbBAfterCancel(); };
    TbB.afterDelete = [this](db::Dataset&) { TbBAfterDelete(); };
    TbB.onFieldChange = [this](db::Dataset&, const db::Field& f) {
        // The coverage question first: a quantity refused there leaves the amount alone.
        if (f.name().compare(QLatin1String("quantity"), Qt::CaseInsensitive) == 0)
            checkTypedCoverage();
        if (isAmountInput(f.name())) tbBQuantityChange(f.name());
    };
    // A contract without lines scrolls to no line, yet its first new line must start at 10:
    // the defaults follow the lines also when they are read again and none are left.
    connect(&TbB, &db::Dataset::dataReset, this, [this] {
        if (TbB.active() && TbB.isEmpty()) prSyncDefault();
    });
}

void DataModule::TbBBeforeInsert() {
    requireInputEnabled();
    tbA.edit();
    if (tbA.field(QStringLiteral("numc")).isNull()) {
        prompt::dialogs().info(QStringLiteral("请先输入合同号！"));
        if (lineView_) lineView_->showHeaderForNumber();
        throw db::AbortError();
    }
    const bool atBottom = lineView_ ? lineView_->addAtBottom() : true;
    if (!atBottom || TbB.isEmpty()) return;
    // The last line in number order: a line posted just before stays where it was
    // inserted, so the highest number is looked for rather than the last row.
    if (TbB.editing()) TbB.post();
    const int sequence = TbB.fieldIndex(QStringLiteral("sequence"));
    int last = TbB.recordCount() - 1;
    for (int row = 0; row < TbB.recordCount(); ++row)
        if (TbB.rowValue(row, sequence).toInt() >= TbB.rowValue(last, sequence).toInt()) last = row;
    TbB.moveTo(last);
}

void DataModule::TbBNewRecord() {
    const state::TMain_state& st = state::mainState();
    TbB.setValue(QStringLiteral("sequence"), st.next_sequence);
    if (!st.default_description.isEmpty())
        TbB.setValue(QStringLiteral("chinese_description"), st.default_description);
}

void DataModule::TbBBeforeEdit() {
    requireInputEnabled();
    tbA.edit();
}

void DataModule::tbBQuantityChange(const QString& changed) {
    if (!TbB.active() || TbB.isEmpty()) return;
    const QString kind = TbB.field(QStringLiteral("IsPrint_quantity")).text();
    if (lineView_)
        lineView_->setPriceCaption(kind == QLatin1String("Y") ? kPerUnitCaption : kLumpSumCaption);
    if (!TbB.editing()) return;
    const QVariant amount = storedLineAmount(TbB.value(QStringLiteral("quantity")),
                                             TbB.value(QStringLiteral("price")), kind);
    // A product past the largest number: the value just typed is refused (the dataset
    // keeps the one before), named as the user knows the field.
    if (!amount.isNull() && !std::isfinite(amount.toDouble()))
        throw db::DbError(fieldCaption(changed) + QStringLiteral("超出范围，请重新输入！"));
    const QVariant now = TbB.value(QStringLiteral("amount"));
    // Only a real change is written, so a post of an unchanged line changes nothing.
    if (amount.isNull() != now.isNull() ||
        (!amount.isNull() && amount.toDouble() != now.toDouble()))
        TbB.setValue(QStringLiteral("amount"), amount);
}

void DataModule::prSyncDefault() {
    state::TMain_state& st = state::mainState();
    if (!TbB.active() || TbB.isEmpty()) {
        st.next_sequence = 10;
        st.default_description = QStringLiteral(" ");
        return;
    }
    const QString description = TbB.field(QStringLiteral("chinese_description")).text();
    if (!description.trimmed().isEmpty()) st.default_description = description;
    const db::Field sequence = TbB.field(QStringLiteral("sequence"));
    if (!sequence.isNull()) st.next_sequence = sequence.asInteger() + 10;
    if (lineView_)
        lineView_->setPriceCaption(TbB.field(QStringLiteral("IsPrint_quantity")).text() ==
                                           QLatin1String("Y")
                                       ? kPerUnitCaption
                                       : kLumpSumCaption);
}

void DataModule::TbBAfterCancel() {
    state::TMain_state& st = state::mainState();
    if (TbB.isEmpty()) {
        st.next_sequence = 10;
        return;
    }
    const db::Field sequence = TbB.field(QStringLiteral("sequence"));
    if (!sequence.isNull()) st.next_sequence = sequence.asInteger() + 10;
}

void DataModule::TbBAfterDelete() {
    // A deleted line reaches the server at once, with everything else pending.
    tbA.edit();
    tbA.post();
}

}  // namespace corvane
