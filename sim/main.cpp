// kalvo-pilot: the desktop simulator of Kalvo Player Pilot (see --help).
#include "sim/Options.h"
#include "sim/Script.h"
#include "sim/Shell.h"

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    const sim::ParsedOptions parsed = sim::parseOptions(args);
    if (!parsed.options) {
        std::cerr << parsed.error;
        return 2;
    }
    const sim::Options& options = *parsed.options;
    if (options.help) {
        std::cout << sim::usage();
        return 0;
    }
    if (options.version) {
        std::cout << sim::versionText() << "\n";
        return 0;
    }

    // The whole script is read before anything runs: a mistake in it runs nothing.
    std::optional<sim::Script> script;
    if (!options.script.empty()) {
        sim::ParsedScript loaded = sim::loadScript(options.script);
        if (!loaded.script) {
            std::cerr << "kalvo-pilot: " << options.script.string() << ":" << loaded.errorLine << ": " << loaded.error << "\n";
            return 2;
        }
        script = std::move(loaded.script);
    }

    sim::Shell shell(options, std::move(script));
    if (!shell.error().empty()) {
        std::cerr << "kalvo-pilot: " << shell.error() << "\n";
        return 1;
    }
    return shell.run();
}
