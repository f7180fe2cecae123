#pragma once

#include <QProxyStyle>

namespace monitor {

// The application's style, except that a password box echoes each character as "*". A style
// sheet could say the same, but turns the box over to Qt's style-sheet machinery, which costs
// the start-up more than all else the box needs.
class PasswordEchoStyle : public QProxyStyle {
public:
  int styleHint(StyleHint hint, const QStyleOption *option = nullptr,
                const QWidget *widget = nullptr,
                QStyleHintReturn *returnData = nullptr) const override;
};

} // namespace monitor
