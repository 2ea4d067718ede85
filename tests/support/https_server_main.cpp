// The local HTTPS server as a program of its own, for the benchmarks.
#include "tests/support/https_server.h"

int main() { return kstest::https::RunHttpsServer(); }
