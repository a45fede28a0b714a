#pragma once
// A push button bound to an action, as the dialog's buttons are: it takes the action's
// caption and enabled state, and clicking it executes the action.

class QAction;
class QPushButton;

namespace qv {

void BindButtonToAction(QPushButton* AButton, QAction* AAction);

}  // namespace qv
