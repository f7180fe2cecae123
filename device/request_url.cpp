/*
 * Joins address, port and password in that order around fixed text, with the password coming last.
 */
#include "device/request_url.h"

namespace device {

std::string requestUrl(std::string_view address, std::string_view port, std::string_view password) {
  std::string url = "http://";
  url += address;
  url += ':';
  url += port;
  url += "/current_state.xml?pw=";
  url += password;
  return url;
}

} // namespace device
