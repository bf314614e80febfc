/*
 * Hands the command line to runCommand() and returns its result as the exit status.
 */
#include "admin/Commands.h"

int main (int argc, char** argv) { return rivetta::service::runCommand (argc, argv); }
