/*
 * Hands the command line to ProgramEntry and returns its result.
 */
#include "shell/main/ProgramEntry.h"

int main(int argc, char** argv)
{
    return albumen::ProgramEntry(argc, argv);
}
