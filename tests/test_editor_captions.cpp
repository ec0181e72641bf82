// The captions the header rules set land on the window's own labels, and a caption the
// window does not have stops the program instead of vanishing.
#include <gtest/gtest.h>

#include <QLabel>

#include "data/contract_view.h"
#include "editor/fmmain.h"

using corvane::Caption;
using corvane::captionName;
using corvane::kCaptions;

namespace {

TEST(MainWindowCaptions, EachCaptionReachesTheLabelOfItsName) {
    TfmMain w(nullptr);
    for (Caption c : kCaptions) w.setCaption(c, captionName(c) + QStringLiteral(" 文字"));
    for (Caption c : kCaptions) {
        auto* label = w.findChild<QLabel*>(captionName(c));
        ASSERT_NE(label, nullptr) << captionName(c).toStdString();
        EXPECT_EQ(label->text(), captionName(c) + QStringLiteral(" 文字"));
    }
}

TEST(MainWindowCaptionsDeathTest, UnknownCaptionStopsTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TfmMain w(nullptr);
    const auto unknown = static_cast<Caption>(99);
    EXPECT_DEATH(w.setCaption(unknown, QStringLiteral("x")), "no label for caption 99");
    EXPECT_DEATH(captionName(unknown), "caption 99");
}

}  // namespace
