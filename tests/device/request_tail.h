#pragma once

#include <string>

// What every request carries after its host line (and authorization line, if any): the same
// three header lines and the empty line that ends the request.
inline const std::string kRequestTail = "Keep-Alive: 300\r\n"
                                        "Connection: keep-alive\r\n"
                                        "User-Agent: Mozilla/4.0 (compatible; Synapse)\r\n"
                                        "\r\n";
