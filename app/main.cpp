/*
 * Passes the arguments after the program name to RunSubCommand and returns its result as the exit
 * status.
 */
#include <string>
#include <vector>

#include "app/SubCommand.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    return host::RunSubCommand(args);
}
