// Data-aware controls on the pages of a tab widget: a memo on a page out of view is put
// right when its page comes into view, and a field a rule reads back from its control is
// right on every page.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include "platform/db/connection.h"
#include "platform/db/table.h"
#include "platform/ui/db_controls.h"
#include "support/small_db.h"

using namespace corvane;

namespace {

class ControlsOnPages : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(test::makeSmallDb(
            dir.path(), {"create table ordera (orderno varchar(16) not null unique, comments text)",
                         "insert into ordera values ('P1','first\r\nterms'),('P2',null),"
                         "('P3','third')"}));
        conn.params() = test::smallDbParams(dir.path());
        conn.open();
        header.setTableName("dbo.ordera");
        header.setIndexFieldNames("orderno");
        header.open();

        auto* contract = new QWidget;
        auto* terms = new QWidget;
        number = new ui::DbEdit(contract);
        memo = new ui::DbMemo(terms);
        termsNumber = new ui::DbEdit(terms);
        new QVBoxLayout(terms);
        terms->layout()->addWidget(memo);
        terms->layout()->addWidget(termsNumber);
        pages.addTab(contract, "合同");
        pages.addTab(terms, "总说明/条款");
        number->setField(&header, "orderno");
        termsNumber->setField(&header, "orderno");
        memo->setField(&header, "comments");
        pages.resize(400, 300);
        pages.show();
    }

    QTemporaryDir dir;
    db::Connection conn{"dbOrd"};
    db::Table header{&conn, "tbA"};
    QTabWidget pages;
    ui::DbEdit* number = nullptr;
    ui::DbEdit* termsNumber = nullptr;
    ui::DbMemo* memo = nullptr;
};

TEST_F(ControlsOnPages, MemoOutOfViewShowsTheContractItsPageOpensOn) {
    struct Step {
        const char* why;
        int row;            // moved to with the terms page out of view
        const char* write;  // then written to the field, when given
        const char* shown;  // in the memo once the page is in view
    };
    const Step steps[] = {
        {"moved on from the contract shown when the page was last seen", 2, nullptr, "third"},
        {"moved to a contract without terms", 1, nullptr, ""},
        {"moved back to where the page was last seen", 2, nullptr, "third"},
        {"stored line ends shown as the memo's own", 0, nullptr, "first\nterms"},
        {"changed by a rule while out of view", 0, "revised", "revised"},
        {"changed, then moved away and back again", 2, "scrapped", "scrapped"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.why);
        pages.setCurrentIndex(0);
        header.moveTo(s.row);
        if (s.write) {
            header.edit();
            header.setValue("comments", s.write);
            header.post();
        }
        // Whatever the memo holds meanwhile, the number is current on both pages.
        EXPECT_EQ(number->text().trimmed().toStdString(),
                  header.value("orderno").toString().trimmed().toStdString());
        EXPECT_EQ(termsNumber->text().toStdString(), number->text().toStdString());
        pages.setCurrentIndex(1);
        EXPECT_EQ(memo->toPlainText().toStdString(), s.shown);
    }
}

TEST_F(ControlsOnPages, MemoInViewFollowsEveryMoveAndAHiddenWindowShowsAtOnce) {
    pages.setCurrentIndex(1);
    header.moveTo(2);
    EXPECT_EQ(memo->toPlainText().toStdString(), "third");
    // A window not shown at all has no page to wait for: its controls follow at once.
    pages.setCurrentIndex(0);
    pages.hide();
    header.moveTo(0);
    EXPECT_EQ(memo->toPlainText().toStdString(), "first\nterms");
}

TEST_F(ControlsOnPages, EditBoxFollowsRuleWritesAndLosesUncommittedTyping) {
    header.moveTo(1);
    // A rule writes another value: shown at once.
    header.edit();
    header.setValue("orderno", "P9");
    EXPECT_EQ(number->text().toStdString(), "P9");
    // Typed but not yet written, then a rule writes the value the box was showing: the box
    // shows the field again, not the typing.
    number->setFocus();
    QTest::keyClicks(number, "X");
    ASSERT_EQ(number->text().toStdString(), "P9X");
    header.setValue("orderno", "P9");
    EXPECT_EQ(number->text().toStdString(), "P9");
    header.cancel();
    EXPECT_EQ(number->text().trimmed().toStdString(), "P2");
}

}  // namespace

// A number's text is what fifteen significant digits write, whatever way it is made: whole
// numbers, a few decimals, values that only look short, tiny, huge and negative ones.
TEST(DisplayText, NumbersReadAsFifteenDigitsWriteThem) {
    std::vector<double> values = {0.0,
                                  -0.0,
                                  1.0,
                                  -1.0,
                                  0.1 + 0.2,
                                  1.0 / 3,
                                  0.01,
                                  -0.05,
                                  0.0001,
                                  0.00001,
                                  12.5,
                                  1234.56,
                                  1e14,
                                  1e15,
                                  1e16,
                                  -1e15,
                                  123.4567,
                                  99.995,
                                  1.005,
                                  2.675,
                                  5e-324,
                                  1e300,
                                  0.30000000000000004};
    for (int i = -2000; i <= 2000; i += 7) values.push_back(i / 100.0);
    for (int i = 0; i < 2000; ++i) values.push_back(i * 0.0137);
    for (const double v : values) EXPECT_EQ(ui::numberText(v), QString::number(v, 'g', 15)) << v;
}
