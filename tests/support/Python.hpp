#pragma once

#include <string>

namespace km7test {

// The command that starts python3 in the tests: the interpreter's own path, asked once per test
// process (quoted for the shell). A version manager's stand-in found on the path first costs a
// second or more at every start on a loaded machine; the interpreter itself starts at once.
// Empty when python3 cannot be run.
const std::string& Python3();

}  // namespace km7test
