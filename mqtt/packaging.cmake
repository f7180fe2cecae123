# The bridge's Debian package (component mqtt): a service's files.
include(Qx40ServiceInstall)
qx40_install_service(qx40-mqtt mqtt)
