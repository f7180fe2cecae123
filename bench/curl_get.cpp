/*
 * Fetches a URL with a fresh libcurl handle, collecting the body in a string through a write
 * callback.
 */
#include "curl_get.h"

#include <curl/curl.h>
#include <memory>

namespace bench {
namespace {

std::size_t appendToBody(char *data, std::size_t size, std::size_t count, void *body) {
  // Appends, because libcurl may deliver one body in many pieces; returning a count other than the
  // one received would abort the transfer.
  static_cast<std::string *>(body)->append(data, size * count);
  return size * count;
}

struct EasyCleanup {
  void operator()(CURL *handle) const { curl_easy_cleanup(handle); }
};

} // namespace

std::optional<std::string> curlGet(const std::string &url) {
  const std::unique_ptr<CURL, EasyCleanup> handle(curl_easy_init());
  if (!handle) {
    return std::nullopt;
  }
  std::string body;
  CURL *easy = handle.get();
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_PROXY, "");
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_0));
  curl_easy_setopt(easy, CURLOPT_USERAGENT, "Mozilla/4.0 (compatible; Synapse)");
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, appendToBody);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
  // Only a failed transfer gives an empty result; an HTTP error status still returns its body, as
  // CURLOPT_FAILONERROR is not set.
  if (curl_easy_perform(easy) != CURLE_OK) {
    return std::nullopt;
  }
  return body;
}

} // namespace bench
