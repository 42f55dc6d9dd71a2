/*
 * Hands the command line to RunProgram and returns its exit code.
 */
#include "app/composition_root.h"

int main(int argc, char** argv) { return RunProgram(argc, argv); }
