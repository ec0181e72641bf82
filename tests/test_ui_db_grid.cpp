// The grid over a detail dataset while its master moves: the rows it shows, the row it
// marks current and an edit left open on a cell.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QTemporaryDir>

#include "platform/db/connection.h"
#include "platform/db/table.h"
#include "platform/ui/db_grid.h"
#include "support/small_db.h"

using namespace corvane;

namespace {

class GridOverLines : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(test::makeSmallDb(
            dir.path(),
            {"create table ordera (orderno varchar(16) not null unique)",
             "create table orderb (orderno varchar(16) not null, goodno varchar(20) not null, "
             "sequence int not null, id integer primary key autoincrement)",
             // Two lines, three lines, none.
             "insert into ordera values ('P1'),('P2'),('P3')",
             "insert into orderb (orderno,goodno,sequence) values "
             "('P1','A1',10),('P1','A2',20),('P2','B1',10),('P2','B2',20),('P2','B3',30)"}));
        conn.params() = test::smallDbParams(dir.path());
        conn.open();
        db::bindContractTables(header, lines);
        header.open();
        lines.open();
        ui::GridColumn goods;
        goods.field = "goodno";
        goods.caption = "货号";
        goods.editable = true;
        grid.setColumns({goods});
        grid.setDataset(&lines);
        grid.resize(300, 200);
        grid.show();
    }

    QStringList shown() const {
        QStringList goods;
        for (int r = 0; r < grid.model()->rowCount(); ++r)
            goods << grid.model()->index(r, 0).data().toString().trimmed();
        return goods;
    }

    QTemporaryDir dir;
    db::Connection conn{"dbOrd"};
    db::Table header{&conn, "tbA"};
    db::Table lines{&conn, "TbB"};
    ui::DbGrid grid;
};

TEST_F(GridOverLines, ShowsEachMastersLinesWithTheDatasetsRowCurrent) {
    struct Step {
        const char* why;
        int masterRow;
        int lineRow;  // moved to after the master moved; -1 leaves it
        QStringList goods;
    };
    const Step steps[] = {
        {"two lines at the start", 0, -1, {"A1", "A2"}},
        {"more lines than before come at the end", 1, -1, {"B1", "B2", "B3"}},
        {"the current line is followed", 1, 2, {"B1", "B2", "B3"}},
        {"fewer lines: the current row goes back to the first", 0, -1, {"A1", "A2"}},
        {"no lines", 2, -1, {}},
        {"lines again after none", 1, -1, {"B1", "B2", "B3"}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.why);
        header.moveTo(s.masterRow);
        if (s.lineRow >= 0) lines.moveTo(s.lineRow);
        EXPECT_EQ(shown(), s.goods);
        EXPECT_EQ(grid.currentIndex().row(), s.goods.isEmpty() ? -1 : lines.recNo());
    }
}

TEST_F(GridOverLines, AnEditOpenWhenTheMasterMovesIsClosedNotCarriedOver) {
    header.moveTo(1);
    lines.moveTo(1);
    const QModelIndex cell = grid.model()->index(1, 0);
    grid.setCurrentIndex(cell);
    grid.edit(cell);
    QPointer<QLineEdit> editor = grid.viewport()->findChild<QLineEdit*>();
    ASSERT_TRUE(editor && editor->isVisible());
    editor->setText("typed for B2");

    // Moving the master reads another contract's lines: the open editor must not write
    // its text into the line that now sits in that row.
    header.moveTo(0);
    QApplication::processEvents();
    EXPECT_TRUE(!editor || !editor->isVisible());
    EXPECT_EQ(shown(), QStringList({"A1", "A2"}));
    EXPECT_FALSE(lines.updatesPending());
}

}  // namespace
