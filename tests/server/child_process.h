#pragma once
// The tests that start tullo-server use the harness's ChildProcess (stdout on a pipe, stderr
// discarded unless a file is given).

#include "tests/harness/child_process.h"

namespace server::testing {

using Child = engine::test::ChildProcess;

// Waits for a started tullo-server's "listening on" line on 127.0.0.1 and gives its port;
// throws std::runtime_error when the line does not come.
int WaitForListening(Child& server);

}  // namespace server::testing
