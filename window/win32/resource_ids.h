#pragma once

// The monitor's resources, named once for the resource script and the code.
#define QX40_ICON 1
#define QX40_LOGO 101
#define QX40_LOGO_2X 102
#define QX40_LOGO_DARK 103
#define QX40_LOGO_DARK_2X 104
