#include "window/qt/password_echo_style.h"

namespace monitor {

int PasswordEchoStyle::styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                                 QStyleHintReturn *returnData) const {
  if (hint == SH_LineEdit_PasswordCharacter)
    return '*';
  return QProxyStyle::styleHint(hint, option, widget, returnData);
}

} // namespace monitor
