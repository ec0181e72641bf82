#include "search_setup.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <stdexcept>

#include "search/fmsearch.h"

namespace corvane::bench {

namespace {

template <class T>
T* control(TfmSearch& form, const char* name) {
    T* c = form.findChild<T*>(QLatin1String(name));
    if (!c) throw std::runtime_error(std::string("the search dialog has no ") + name);
    return c;
}

}  // namespace

void setSearchCondition(TfmSearch& form, Search kind) {
    form.FormShow();
    for (QCheckBox* box : form.findChildren<QCheckBox*>()) box->setChecked(false);
    // A box ticks itself only when its value changes: a value left there by an earlier search
    // (the dialog keeps its values) would leave it unticked, so each is ticked here.
    auto tick = [&](const char* name) { control<QCheckBox>(form, name)->setChecked(true); };
    switch (kind) {
        case Search::Month:
            control<QDateEdit>(form, "dtInputFrom")->setDate({2024, 6, 1});
            control<QDateEdit>(form, "dtInputTo")->setDate({2024, 6, 30});
            tick("cbInputFrom");
            tick("cbInputTo");
            break;
        case Search::ExportNumber:
            control<QLineEdit>(form, "edNumc")->setText(QStringLiteral("26HF-E0001"));
            tick("cbNumc");
            break;
        case Search::Supplier:
            control<QComboBox>(form, "ListSupplier")->setEditText(QStringLiteral("F0001"));
            tick("cbSupplier");
            break;
        case Search::NoCondition:
            break;
    }
}

}  // namespace corvane::bench
