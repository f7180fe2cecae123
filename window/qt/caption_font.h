#pragma once

#include <QFont>
#include <QString>

namespace monitor {

// The font of an edit box's caption label: the face of `base` at a character height of 13
// pixels. Where that face is too wide for `text` to fit `width` pixels (as "Password" is in
// 56 pixels with DejaVu Sans), it is narrowed just enough (to half its width at most), so the
// caption is not cut.
QFont captionFont(const QFont &base, const QString &text, int width);

} // namespace monitor
