#pragma once
// Control ids of dialog templates. Pages and controls find each other by the
// numbers their templates give, as the dialog code did with GetDlgItem.
class QWidget;

namespace shell {

void SetControlId(QWidget& control, int id);
// The id given with SetControlId, or 0.
int ControlId(const QWidget& control);
// The direct child of parent with that id, or null.
QWidget* FindControl(const QWidget* parent, int id);

}  // namespace shell
