#include <exception>
#include <iostream>

#include "cli/cli_app.h"

int main(int argc, char** argv)
{
    try {
        return molvane::cli::RunCli(argc, argv, std::cout, std::cerr);
    } catch (const std::exception& error) {
        // Only running out of memory gets here.
        std::cerr << "molvane-cli: " << error.what() << '\n';
        return 1;
    }
}
