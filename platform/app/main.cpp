/*
 * Hands the command line to run_main and returns its exit status.
 */
#include "platform/app/runner.h"

int main(int argc, char** argv) { return dh::run_main(argc, argv); }
