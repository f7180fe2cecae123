#pragma once

#include "sim/reply_style.h"

#include <string>

namespace sim {

// What the module answers to a refused password: its login form, with the login key field.
std::string loginPage(LineEnd lineEnd);

// What it answers to any other path.
std::string notFoundPage(LineEnd lineEnd);

} // namespace sim
