#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

// This process's environment as "NAME=value" entries, to hand to a child process.
std::vector<std::string> currentEnvironment();

// The same without the variable `name`, for a child that must not see it.
std::vector<std::string> currentEnvironmentWithout(std::string_view name);

} // namespace testsupport
