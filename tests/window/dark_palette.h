#pragma once

#include <QPalette>

// A dark desktop palette as Qt programs get it from a dark colour scheme (window #31363b, the
// colour of KDE's Breeze Dark).
QPalette darkPalette();
