// A small database server over our own engine, for the remote client's
// tests and benchmark.  It runs in a process of its own (a KS_CHILD routine
// of a test executable, or ks_test_remote_server) and is configured by
// lines on stdin, so no secret is on a command line:
//   version <currency>              the version it plays (default 44800)
//   encrypted-only                  unencrypted connects get 11277
//   key <password>                  the encryption password
//   user <name>\t<password>         a login it accepts
//   database <name>\t<folder>       a database it serves
//   script <name>\t<file>           SQL run over that database's folder
//                                   at the start ("error <text>" and exit
//                                   code 3 when a statement fails)
//   record <file>                   every reply sent is written to File as
//                                   the code of the request it answers (2
//                                   bytes), its size (4) and its bytes
//   start                           listen on 127.0.0.1, print "port <n>"
// then, while it runs:
//   fault <when> <code> [<times>]   the next request of that code (the
//                                   next Times, default 1) meets a fault:
//   fault before|after <code>       the connection drops before or after
//                                   the request is done
//   fault cut-request <code>        the request is taken in only as far
//                                   as half of it has come, never done,
//                                   and the connection reset
//   fault cut-reply <code>          the request is done and half its reply
//                                   sent before the connection drops
//   callback <code>                 the next request of that code is answered
//                                   first with a password callback; an 80
//                                   is served while the answer is awaited
//   state                           prints "state sessions=<n> logged-in=<n>
//                                   databases=<names> passwords=<n>
//                                   open-items=<n> prepare-items=<n>
//                                   cuts=<n>
//                                   answer=<780's byte>
//                                   requests=<code>:<n>,..."
//   timing                          prints "timing <requests> <microseconds>",
//                                   the time spent serving them
//   folder                          prints "folder <path>", its private
//                                   folder for query results
// and it stops when stdin closes (exit code 0) or at SIGTERM or SIGINT
// (128 + the signal), removing its private folder either way.  Its framing
// is the test peers' (peer_wire.h); the sessions it keeps are local
// sessions of the engine.
#pragma once

#include <istream>
#include <ostream>

namespace kstest::remote {

int RunRemoteServer(std::istream& in, std::ostream& out);

}  // namespace kstest::remote
