// Commands are wired to a window's buttons by name: a name the window lacks stops the start
// with that name, instead of leaving a button that does nothing.
#include <gtest/gtest.h>

#include <QToolButton>
#include <QWidget>

#include "platform/ui/commands.h"

using namespace corvane;

TEST(CommandWiring, ANamedButtonRunsItsCommandAndAMissingOneStopsTheStart) {
    QWidget window;
    window.setObjectName(QStringLiteral("fmMain"));
    auto* button = new QToolButton(&window);
    button->setObjectName(QStringLiteral("btpreview"));
    button->setEnabled(false);
    int runs = 0;
    QObject receiver;
    ui::connectCommand(&window, QLatin1String("btpreview"), &receiver, [&] { ++runs; });
    EXPECT_TRUE(button->isEnabled());
    button->click();
    EXPECT_EQ(runs, 1);

    try {
        ui::connectCommand(&window, QLatin1String("btPreview2"), &receiver, [&] { ++runs; });
        ADD_FAILURE() << "a missing button was wired silently";
    } catch (const ui::MissingControl& e) {
        EXPECT_STREQ(e.what(), "fmMain has no control btPreview2");
    }
}
