// The dialog's controls with their positions, sizes, texts and tab order.

#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <algorithm>
#include <iterator>
#include <type_traits>

#include "app/password_style.h"
#include "app/web_serv_form.h"

namespace qv {
namespace {

template <class T>
T* Place(QWidget* AParent, const char* AName, int ALeft, int ATop, int AWidth, int AHeight) {
  auto* w = new T(AParent);
  w->setObjectName(AName);
  w->setGeometry(ALeft, ATop, AWidth, AHeight);
  return w;
}

template <class T>
T* Place(QWidget* AParent, const char* AName, int ALeft, int ATop, int AWidth, int AHeight,
         const QString& AText) {
  T* w = Place<T>(AParent, AName, ALeft, ATop, AWidth, AHeight);
  if constexpr (std::is_same_v<T, QGroupBox>) {
    w->setTitle(AText);
  } else {
    w->setText(AText);
  }
  return w;
}

}  // namespace

void TWebServForm::BuildControls() {
  // One row more than the dialog was drawn with, for "Use HTTPS" under "Auto-start".
  ToolsPanel = Place<QFrame>(this, "ToolsPanel", 0, 0, 320, 263);
  ToolsPanel->setFrameShape(QFrame::NoFrame);

  StartButton = Place<QPushButton>(ToolsPanel, "StartButton", 143, 226, 75, 25);
  StopButton = Place<QPushButton>(ToolsPanel, "StopButton", 222, 226, 75, 25);
  // No default button: Enter in a box must not start or stop the server.
  StartButton->setAutoDefault(false);
  StopButton->setAutoDefault(false);
  Label3 = Place<QLabel>(ToolsPanel, "Label3", 25, 181, 19, 13, "Port");
  edPort = Place<QLineEdit>(ToolsPanel, "edPort", 49, 177, 53, 21);
  GroupBox1 = Place<QGroupBox>(ToolsPanel, "GroupBox1", 24, 20, 273, 143, "Authentication");
  chkAutoStart = Place<QCheckBox>(ToolsPanel, "chkAutoStart", 200, 179, 97, 17, "Auto-start");
  chkHttps = Place<QCheckBox>(ToolsPanel, "chkHttps", 200, 203, 97, 17, "Use HTTPS");

  rbAuthNTLM = Place<QRadioButton>(GroupBox1, "rbAuthNTLM", 192, 31, 89, 17, "NTLM");
  rbAuthDigest = Place<QRadioButton>(GroupBox1, "rbAuthDigest", 112, 31, 89, 17, "Digest");
  rbAuthNone = Place<QRadioButton>(GroupBox1, "rbAuthNone", 37, 31, 69, 17, "None");
  rbAuthNone->setChecked(true);
  lblUser = Place<QLabel>(GroupBox1, "lblUser", 48, 68, 25, 13, "User:");
  edUser = Place<QLineEdit>(GroupBox1, "edUser", 112, 65, 121, 21);
  lblPassword = Place<QLabel>(GroupBox1, "lblPassword", 48, 96, 49, 13, "Password:");
  edPassword = Place<QLineEdit>(GroupBox1, "edPassword", 112, 92, 121, 21);
  FPasswordStyle = std::make_unique<TPasswordStarStyle>();
  edPassword->setStyle(FPasswordStyle.get());
  edPassword->setEchoMode(QLineEdit::Password);

  // Labels size themselves to their text, as the dialog's labels do: the system font is
  // wider than the one the sizes were measured with.
  for (QLabel* label : {Label3, lblUser, lblPassword}) {
    label->resize(std::max(label->width(), label->sizeHint().width()),
                  std::max(label->height(), label->sizeHint().height()));
  }

  StatusBar1 = Place<QStatusBar>(this, "StatusBar1", 0, 263, 320, 19);
  StatusBar1->setSizeGripEnabled(false);
  StatusPanel0 = new QLabel(StatusBar1);
  StatusPanel0->setObjectName("StatusPanel0");
  StatusPanel0->setFixedWidth(200);
  StatusBar1->addWidget(StatusPanel0);

  // Tab order: the panel's controls, the group box's controls in their own order in between.
  QWidget* order[] = {StartButton, StopButton, edPort, rbAuthNTLM,   rbAuthDigest,
                      rbAuthNone,  edPassword, edUser, chkAutoStart, chkHttps};
  for (size_t i = 0; i + 1 < std::size(order); ++i) setTabOrder(order[i], order[i + 1]);
  // The first control in tab order has the focus when the window is first shown.
  StartButton->setFocus();
}

}  // namespace qv
