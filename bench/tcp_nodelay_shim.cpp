// Preloaded into qx40-mqtt by mqtt_site.py, so that one build is measured with and without
// TCP_NODELAY on its broker socket in the same run: each mosquitto_connect first sets
// MOSQ_OPT_TCP_NODELAY to QX40_BENCH_TCP_NODELAY ("0" or "1"), over what the bridge set itself.

#include <cstdlib>
#include <dlfcn.h>
#include <mosquitto.h>

extern "C" int mosquitto_connect(struct mosquitto *client, const char *host, int port,
                                 int keepalive) {
  using Connect = int (*)(struct mosquitto *, const char *, int, int);
  static const auto next = reinterpret_cast<Connect>(::dlsym(RTLD_NEXT, "mosquitto_connect"));
  if (const char *value = std::getenv("QX40_BENCH_TCP_NODELAY")) {
    mosquitto_int_option(client, MOSQ_OPT_TCP_NODELAY, value[0] == '1' ? 1 : 0);
  }
  return next(client, host, port, keepalive);
}
