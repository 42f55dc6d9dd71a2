#pragma once
// What the GRAPH page shows of its run controls once a run ended: PAUSE in
// its own row between ZERO and REFRESH (reading pauseText when given),
// ANOTHER RUN? and SAVE AS PRESET, each shown and enabled.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QWidget>

#include "graphpage/graph_page_ids.h"
#include "graphpage/graph_page_window.h"

inline void ExpectEndedRunControls(GraphPageWindow& window, const char* pauseText = nullptr) {
    for (int id : {kIdPauseButton, kIdAnotherRunButton, kIdSaveAsPreset}) {
        QWidget* control = window.Control(id);
        ASSERT_NE(control, nullptr) << id;
        EXPECT_TRUE(control->isVisible() && control->isEnabled())
            << control->property("text").toString().toStdString() << " shown " << control->isVisible();
    }
    auto* pause = window.ControlAs<QAbstractButton>(kIdPauseButton);
    QWidget* zero = window.Control(kIdZeroButton);
    QWidget* refresh = window.Control(kIdRefreshButton);
    ASSERT_TRUE(pause && zero && refresh);
    if (pauseText) EXPECT_EQ(pause->text().toStdString(), pauseText);
    EXPECT_GT(pause->y(), zero->geometry().bottom()) << "below ZERO";
    EXPECT_LT(pause->geometry().bottom(), refresh->y()) << "above REFRESH";
}
