#include "app/password_style.h"

namespace qv {

int TPasswordStarStyle::styleHint(StyleHint AHint, const QStyleOption* AOption,
                                  const QWidget* AWidget, QStyleHintReturn* AReturn) const {
  if (AHint == SH_LineEdit_PasswordCharacter) return '*';
  return QProxyStyle::styleHint(AHint, AOption, AWidget, AReturn);
}

}  // namespace qv
