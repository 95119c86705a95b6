// tullo: assemble a cartoon character, bring it to life, dress it up.
#include "engine/runtime/application.h"
#include "src/game_settings.h"
#include "src/game_types.h"

int main(int argc, char** argv) {
    engine::GameDefinition game;
    game.name = "tullo";
    game.version = TULLO_VERSION;
    game.description = "Tullo: build a cartoon character, bring it to life, dress it up";
    game.defaultScene = "game";
    // Both hooks are passed as functions for the engine to call, while the settings table below is
    // built here, before the engine runs.
    game.registerTypes = game::RegisterGameTypes;
    game.setUpServices = game::SetUpGameServices;
    game.title = "Tullo";
    game.settings = game::GameSettings();
    game.assetsVariable = "TULLO_ASSETS_DIR";
    game.sourceAssets = TULLO_SOURCE_ASSETS_DIR;
    // The engine's result becomes the exit code of the process.
    return engine::RunApplication(argc, argv, game);
}
