#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include "approval/fmapply.h"
#include "platform/prompt/dialogs.h"
#include "platform/prompt/scripted_dialogs.h"
#include "support/strict_dialogs.h"

using namespace corvane::prompt;

TEST(UiScriptedDialogs, RecordsMessagesAndAnswersFromTheQueues) {
    ScopedScriptedDialogs script;
    // Answers are used in queue order, so the first confirm gets true and the second gets false.
    script.answerConfirm(true);
    script.answerConfirm(false);

    dialogs().info("信息");
    EXPECT_TRUE(dialogs().confirm("first?"));
    EXPECT_FALSE(dialogs().confirm("second?"));
    dialogs().plain("plain");
    dialogs().errorReport("server said no");

    // Messages that need no answer are recorded too, and errorReport's kind is "error".
    const QList<QPair<QString, QString>> expected = {{"info", "信息"},
                                                     {"confirm", "first?"},
                                                     {"confirm", "second?"},
                                                     {"plain", "plain"},
                                                     {"error", "server said no"}};
    ASSERT_EQ(script.messages.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(script.messages[i].kind, expected[i].first);
        EXPECT_EQ(script.messages[i].text, expected[i].second);
    }
    EXPECT_TRUE(script.unexpected.isEmpty());
    EXPECT_TRUE(script.allAnswered());
}

TEST(UiScriptedDialogs, UnexpectedPromptsAreFlaggedAndAnsweredNo) {
    ScopedScriptedDialogs script;
    QDialog dialog;
    dialog.setWindowTitle("无人应答");
    EXPECT_FALSE(dialogs().confirm("nobody answers?"));
    // The unanswered modal returns Rejected without leaving the dialog shown, and it is recorded
    // by its window title.
    EXPECT_EQ(dialogs().execModal(&dialog), QDialog::Rejected);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(script.unexpected, QStringList({"confirm: nobody answers?", "modal: 无人应答"}));
}

TEST(UiScriptedDialogs, ModalAnswerFillsTheDialogAndItKeepsItsState) {
    ScopedScriptedDialogs script;
    TfmApply apply(nullptr);
    // A modal answer is a callable that gets the dialog while it is visible; its return value,
    // here the result the button click set, is what execModal returns.
    script.answerModal([](QObject* o) {
        auto* d = qobject_cast<QDialog*>(o);
        EXPECT_TRUE(d->isVisible());
        d->findChild<QCheckBox*>("cb_to_general")->setChecked(true);
        d->findChild<QPushButton*>("BitBtn1")->click();
        return d->result();
    });
    script.answerModal(ScriptedDialogs::reject());

    EXPECT_EQ(dialogs().execModal(&apply), QDialog::Accepted);
    EXPECT_FALSE(apply.isVisible());
    EXPECT_EQ(dialogs().execModal(&apply), QDialog::Rejected);
    // Created once and reused: the tick is still there at the next showing.
    EXPECT_TRUE(apply.findChild<QCheckBox*>("cb_to_general")->isChecked());
    EXPECT_FALSE(apply.findChild<QCheckBox*>("cb_to_depart")->isChecked());
    EXPECT_EQ(script.texts("modal"), QStringList({"合同确认/申请签字", "合同确认/申请签字"}));
    EXPECT_TRUE(script.unexpected.isEmpty());
}

TEST(UiStrictDialogs, FailTheTestOnAnUnexpectedPromptOrAnUnusedAnswer) {
    EXPECT_NONFATAL_FAILURE(
        {
            corvane::test::StrictDialogs strict;
            dialogs().confirm("nobody answers?");
        },
        "confirm: nobody answers?");
    // Two queued answers left unused when the scope ends give one failure that names both counts.
    EXPECT_NONFATAL_FAILURE(
        {
            corvane::test::StrictDialogs strict;
            strict.answerConfirm(true);
            strict.answerModal(ScriptedDialogs::accept());
        },
        "1 confirmation(s), 1 modal dialog(s)");
    // Each breach is reported once, though verified again at the end.
    EXPECT_NONFATAL_FAILURE(
        {
            corvane::test::StrictDialogs strict;
            dialogs().confirm("first?");
            strict.verify();
            strict.answerConfirm(false);
            dialogs().confirm("answered");
        },
        "first?");
}

TEST(UiStrictDialogs, ATestThatMeansItSaysSo) {
    {
        corvane::test::StrictDialogs strict;
        // Declaring the unanswered prompt lets the scope end without a failure.
        strict.expectUnanswered();
        EXPECT_FALSE(dialogs().confirm("nobody answers?"));
    }
    {
        corvane::test::StrictDialogs strict;
        strict.expectUnusedAnswers();
        strict.answerConfirm(true);
        dialogs().info("only a message");
    }
    {
        corvane::test::StrictDialogs strict;
        strict.answerConfirm(true);
        EXPECT_TRUE(dialogs().confirm("answered?"));
    }
}

namespace {

// A script file and a log in a folder of the test's own.
class UiDialogsScriptFile : public ::testing::Test {
  protected:
    // Removing in TearDown keeps an installed script from outliving a test that fails early.
    void TearDown() override { removeScriptedDialogs(); }
    QString path(const char* name) const { return dir.filePath(name); }
    QStringList logLines() const {
        QFile log(path("log.txt"));
        if (!log.open(QIODevice::ReadOnly)) return {};
        // A missing log gives an empty list, and empty lines are skipped, so the final newline
        // adds no entry.
        return QString::fromUtf8(log.readAll()).split('\n', Qt::SkipEmptyParts);
    }
    QTemporaryDir dir;
};

}  // namespace

TEST_F(UiDialogsScriptFile, ScriptAnswersAndEveryMessageIsLoggedAtOnce) {
    QFile script(path("script.txt"));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // Each line answers the next confirm or modal in turn: cancel answers the first confirm with
    // false, accept answers the modal, and ok answers the second confirm; the third confirm finds
    // no line.
    script.write("cancel\naccept\nok\n");
    script.close();
    installScriptedDialogs(path("script.txt"), path("log.txt"));

    dialogs().info("！\r\nError ,Message:\tx");
    // Carriage return, newline and tab are escaped so that each message stays on one log line,
    // with a tab after the kind.
    EXPECT_EQ(logLines(), QStringList({"info\t！\\r\\nError ,Message:\\tx"}));

    QDialog dialog;
    dialog.setWindowTitle("合同打印");
    EXPECT_FALSE(dialogs().confirm("保存?"));
    EXPECT_EQ(dialogs().execModal(&dialog), QDialog::Accepted);
    EXPECT_TRUE(dialogs().confirm("再来?"));
    EXPECT_FALSE(dialogs().confirm("多余?"));
    dialogs().errorReport("bad");
    // An unanswered prompt is logged first and then followed by its unexpected line.
    EXPECT_EQ(logLines(), QStringList({"info\t！\\r\\nError ,Message:\\tx", "confirm\t保存?",
                                       "modal\t合同打印", "confirm\t再来?", "confirm\t多余?",
                                       "unexpected\tconfirm: 多余?", "error\tbad"}));
}

TEST_F(UiDialogsScriptFile, MissingScriptAnswersNothingAndRemovingRestoresTheDefault) {
    Dialogs* before = &dialogs();
    installScriptedDialogs(path("absent.txt"), path("log.txt"));
    EXPECT_NE(&dialogs(), before);
    QDialog dialog;
    // A dialog without a title is logged under its object name.
    dialog.setObjectName("fmNamed");
    EXPECT_EQ(dialogs().execModal(&dialog), QDialog::Rejected);
    EXPECT_EQ(logLines(), QStringList({"modal\tfmNamed", "unexpected\tmodal: fmNamed"}));

    removeScriptedDialogs();
    EXPECT_EQ(&dialogs(), before);
}
