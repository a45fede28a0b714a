#pragma once
// The password box shows "*" for every character, whatever the widget style would choose.

#include <QProxyStyle>

namespace qv {

class TPasswordStarStyle : public QProxyStyle {
 public:
  using QProxyStyle::QProxyStyle;
  int styleHint(StyleHint AHint, const QStyleOption* AOption, const QWidget* AWidget,
                QStyleHintReturn* AReturn) const override;
};

}  // namespace qv
