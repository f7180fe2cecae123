#pragma once

namespace monitor {

// An sRGB colour, each channel from 0 to 1.
struct Rgb {
  double red, green, blue;
};

// WCAG 2 contrast ratio of two colours: 1 (the same) to 21 (black and white).
double contrastRatio(const Rgb &first, const Rgb &second);

// Whether the logo on a window of colour `window` wants its light lettering: where light
// lettering reads better than dark would, i.e. where the window contrasts more with white than
// with black.
bool wantsLightLettering(const Rgb &window);

} // namespace monitor
