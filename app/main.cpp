/*
 * Hands the command line to VedaryMain and returns its exit status.
 */
#include "startup.h"

int main(int argc, char **argv)
{
    return VedaryMain(argc, argv);
}
