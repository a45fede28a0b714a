#include "app/action_button.h"

#include <QAction>
#include <QPushButton>

namespace qv {

void BindButtonToAction(QPushButton* AButton, QAction* AAction) {
  auto follow = [AButton, AAction] {
    AButton->setText(AAction->text());
    AButton->setEnabled(AAction->isEnabled());
  };
  follow();
  QObject::connect(AAction, &QAction::changed, AButton, follow);
  QObject::connect(AButton, &QPushButton::clicked, AAction, &QAction::trigger);
}

}  // namespace qv
