// lumora-host: a command-line VST 2.4 host for trying, measuring and
// scripting the plug-in without a DAW.
#include <iostream>

#include "Commands.h"

int main(int argc, char** argv) {
    // Numbers are parsed and printed in the C locale, which a program has
    // until it calls setlocale: nothing here does.
    const lumora::Args args(argv + 1, argv + argc);
    const int status = lumora::runTool(args, std::cout, std::cerr);
    std::cout.flush();
    return status;
}
