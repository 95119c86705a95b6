// tullo: assemble a cartoon character, bring it to life, dress it up.
#include "engine/runtime/application.h"
#include "src/game_types.h"

int main(int argc, char** argv) {
    return engine::RunApplication(argc, argv,
                                  {"tullo", TULLO_VERSION, "Tullo: build a cartoon character, bring it to life, dress it up",
                                   "game", game::RegisterGameTypes, game::SetUpGameServices});
}
