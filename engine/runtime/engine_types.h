#pragma once
// The engine's own component types and modules, set up for a world.
#include <filesystem>
#include <string>

namespace engine {

class TypeRegistry;
class World;

struct EngineSetup {
    bool headless = false;
    std::string window = "540x960";  // WIDTHxHEIGHT, checked with ParseWindowSize
    std::string title;               // the window's
    // Where rasterised art is kept across starts (art_disk_cache.h); empty: nowhere, all art is
    // rasterised afresh.
    std::filesystem::path artCache;
};

// Registers every engine component type a scene may name.
void RegisterEngineTypes(TypeRegistry& types);
// Adds the engine's modules to the world (rendering, input, sound, HTTP, ...), each
// hooked into its phase of the frame and offered as a service.
void SetUpEngineModules(World& world, const EngineSetup& setup);

}  // namespace engine
