// The small test server as a program: configured by stdin lines, it prints
// its port and stops when stdin closes (remote_server.h).
#include <iostream>

#include "tests/support/remote/remote_server.h"

int main() { return kstest::remote::RunRemoteServer(std::cin, std::cout); }
