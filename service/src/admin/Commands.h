#pragma once

namespace rivetta::service
{
// The program's command line: "serve" and the administration commands, each on the same database.
// Answers the process's exit code.
int runCommand (int argc, const char* const* argv);
} // namespace rivetta::service
