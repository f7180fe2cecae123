#include "window/logo_contrast.h"

#include <algorithm>
#include <cmath>

namespace monitor {

namespace {

double linearChannel(double channel) {
  return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

// WCAG 2 relative luminance: 0 for black to 1 for white.
double relativeLuminance(const Rgb &colour) {
  return 0.2126 * linearChannel(colour.red) + 0.7152 * linearChannel(colour.green) +
         0.0722 * linearChannel(colour.blue);
}

} // namespace

double contrastRatio(const Rgb &first, const Rgb &second) {
  const double a = relativeLuminance(first);
  const double b = relativeLuminance(second);
  return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

bool wantsLightLettering(const Rgb &window) {
  constexpr Rgb white{1, 1, 1};
  constexpr Rgb black{0, 0, 0};
  return contrastRatio(window, white) > contrastRatio(window, black);
}

} // namespace monitor
