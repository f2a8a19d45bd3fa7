// durable_saver DOCUMENTS FROM: the app's own load and save of data.js in a loop, for the kill
// test. Loads data.js as start-up does (the state after change FROM), then applies changes
// FROM + 1, FROM + 2, ... each saved by AppContext::saveGameData, and writes "N\n" to standard
// output once save N has returned. Runs until it is killed.

#include "SaveSteps.h"

#include "app/AppContext.h"
#include "app/libs/core/files.h"
#include "engine/net/ScriptedHttp.h"
#include "engine/net/ScriptedUdp.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    engine::Engine::Parts parts;
    parts.clock = std::make_unique<engine::VirtualClock>(1768478400.0);
    parts.files.documentsDir = argv[1];
    parts.files.temporaryDir = argv[1];
    parts.files.resourceDir = KALVO_ASSETS;
    parts.makeHttp = [](engine::Scheduler& s) { return std::make_unique<engine::ScriptedHttp>(s); };
    parts.makeUdp = [](engine::Scheduler&) { return std::make_unique<engine::ScriptedUdp>(); };
    engine::Engine engine(std::move(parts));
    engine.console().sink = [](std::string_view line) { std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data()); };
    kalvo::AppContext context(engine);
    context.saveData = kalvo::saveDataFromJson(kalvo::files::loadTable(engine.files(), kalvo::toJson(kalvo::SaveData {}), "data.js"));

    const long from = std::atol(argv[2]);
    for (long k = from + 1;; ++k) {
        durable::applyChange(context.saveData, k);
        context.saveGameData();
        const std::string line = std::to_string(k) + "\n";
        if (::write(STDOUT_FILENO, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
            return 1;
    }
}
