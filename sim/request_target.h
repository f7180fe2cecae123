#pragma once

#include <string_view>

namespace sim {

enum class RequestedPage { statusDocument, loginPage, notFound };

// Judges a request head by its request line: only a GET of /current_state.xml whose query is
// "pw=" and exactly the password, byte for byte, gets the status document; the same path with
// any other query gets the login page.
RequestedPage requestedPage(std::string_view requestHead, std::string_view password);

} // namespace sim
