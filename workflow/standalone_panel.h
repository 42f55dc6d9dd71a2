#pragma once
// The FPLC/LC panel of the MODE page: when the detector runs behind a
// chromatography column instead of the fractionator, 17 of the page's
// centrifuge controls are relabelled and moved into two rows for the column
// size, run temperature, column matrix, sample volume and eluants. The panel
// adds only its "by" label; the other controls stay the page's.
//
//   StandalonePanel panel({title, sizeLabel, lengthEdit, ...}, page);
//   panel.ShowSettings(settings);
//   if (auto read = panel.ReadSettings()) settings = *read;
#include <array>
#include <optional>

#include <QLabel>
#include <QPointer>

#include "data/standalone_settings.h"

class QWidget;

class StandalonePanel {
public:
    enum Control {
        Title, SizeLabel, LengthEdit, WidthEdit, SizeUnit, TemperatureLabel, TemperatureEdit, TemperatureUnit,
        MatrixLabel, MatrixEdit, VolumeLabel, VolumeEdit, VolumeUnit, EluantLabel, EluantToLabel, Eluant1Edit,
        Eluant2Edit, kControlCount
    };
    using Controls = std::array<QWidget*, kControlCount>;

    // Labels are QLabel (the title may be a QGroupBox), edits QLineEdit, all
    // children of `parent`. Lays the panel out at once.
    StandalonePanel(const Controls& controls, QWidget* parent);
    ~StandalonePanel();
    StandalonePanel(const StandalonePanel&) = delete;
    StandalonePanel& operator=(const StandalonePanel&) = delete;

    void LayOut();
    void ShowSettings(const StandaloneSettings& settings);
    // The record the fields hold; none after one error message ("Error")
    // over the program's window.
    std::optional<StandaloneSettings> ReadSettings();

    QLabel* ByLabel() const { return m_by.data(); }

private:
    Controls m_controls;
    QWidget* m_parent;
    QPointer<QLabel> m_by;  // the parent may have deleted it first
};
