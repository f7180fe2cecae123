#include "sim/html_pages.h"

namespace sim {

std::string loginPage(LineEnd lineEnd) {
  return joinLines(
      {
          "<html>",
          "<head><title>QX-40 Login</title></head>",
          "<body>",
          "<h1>QX-40</h1>",
          "<p>Wrong password. Please log in.</p>",
          R"(<form method="get" action="/current_state.xml">)",
          R"(<LoginKey><input type="password" name="pw"></LoginKey>)",
          R"(<input type="submit" value="Login">)",
          "</form>",
          "</body>",
          "</html>",
      },
      lineEnd);
}

std::string notFoundPage(LineEnd lineEnd) {
  return joinLines(
      {
          "<html>",
          "<head><title>404 Not Found</title></head>",
          "<body><h1>404 Not Found</h1><p>The requested page does not exist.</p></body>",
          "</html>",
      },
      lineEnd);
}

} // namespace sim
