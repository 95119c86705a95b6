#include "engine/runtime/application.h"

#include <CLI/CLI.hpp>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <map>
#include <memory>
#include <optional>

#include "engine/automation/script_runner.h"
#include "engine/core/activity.h"
#include "engine/core/world.h"
#include "engine/platform/data_folder.h"
#include "engine/platform/data_folder_lock.h"
#include "engine/render/art_disk_cache.h"
#include "engine/runtime/asset_root.h"
#include "engine/runtime/config_file.h"
#include "engine/runtime/engine_types.h"
#include "engine/runtime/frame_step.h"
#include "engine/runtime/main_loop.h"
#include "engine/runtime/net_setup.h"
#include "engine/runtime/scene_settings.h"
#include "engine/runtime/window_size.h"
#include "engine/store/prefs.h"

namespace engine {

namespace {

struct CommandLine {
    bool headless = false;
    std::string scene;
    std::string dataDir;
    std::map<std::string, std::string> settings;  // the game's SceneSettings, by name
    std::vector<std::string> sets;
    std::string script;
    double fixedDt = 0;
    std::string logFile;
    std::string window = "540x960";
    std::optional<std::uint64_t> seed;
    bool noArtCache = false;
};

// The overrides of the game's settings whose component type this game has.
std::vector<FieldOverride> KnownTypesOnly(std::vector<FieldOverride> overrides, const TypeRegistry& types, Logger& log) {
    std::erase_if(overrides, [&](const FieldOverride& o) {
        if (types.Find(o.type)) return false;
        log.Error("the setting for " + o.type + "." + o.field + " is ignored: this game has no " + o.type);
        return true;
    });
    return overrides;
}

// --fixed-dt: a positive, finite number of seconds.
std::string PositiveSeconds(const std::string& text) {
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (!text.empty() && end && *end == '\0' && std::isfinite(value) && value > 0) return {};
    return "expected a positive number of seconds, for instance 0.016, not \"" + text + "\"";
}

}  // namespace

int RunApplication(int argc, char** argv, const GameDefinition& game) {
    // Before anything else: the platform may set the process up before any thread starts.
    const std::unique_ptr<MainLoop> mainLoop = MakePlatformMainLoop();
    CommandLine cl;
    CLI::App app{game.description, game.name};
    app.set_version_flag("--version", game.name + " " + game.version);
    app.add_flag("--headless", cl.headless, "Run without a window or sound device (tests, QA, demos)");
    app.add_option("--scene", cl.scene, "Scene file to load instead of assets/scenes/" + game.defaultScene + ".json");
    app.add_option("--data-dir", cl.dataDir, "Folder for the saved game (default $XDG_DATA_HOME/" + game.name + ")");
    for (const SceneSetting& setting : game.settings)
        app.add_option("--" + setting.name, cl.settings[setting.name], setting.help)->type_name(setting.valueName);
    app.add_option("--set", cl.sets, "Set a scene value: Component.field=VALUE (VALUE is JSON or text); repeatable");
    app.add_option("--script", cl.script, "Run an automation script, then exit with its result");
    app.add_option("--fixed-dt", cl.fixedDt, "Advance game time by this many seconds per frame (default with --script: 1/60)")
        ->check(CLI::Validator(PositiveSeconds, ""))
        ->type_name("SECONDS");
    app.add_option("--log", cl.logFile, "Also append the console log to this file");
    app.add_option("--window", cl.window, "Window size WIDTHxHEIGHT (default 540x960)");
    app.add_option("--seed", cl.seed, "Seed the random numbers, for repeatable runs");
    app.add_flag("--no-art-cache", cl.noArtCache,
                 "Rasterise all art afresh: neither read nor keep it in $XDG_CACHE_HOME/" + game.name + "/art");
    try {
        app.parse(argc, argv);
    } catch (const CLI::Success& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        app.exit(e);
        return 2;
    }
    if (!ParseWindowSize(cl.window)) {
        std::cerr << game.name << ": --window " << cl.window << ": write the size as WIDTHxHEIGHT, for instance 540x960\n";
        return 2;
    }

    TypeRegistry types;
    RegisterEngineTypes(types);
    game.registerTypes(types);

    std::optional<automation::Script> script;
    if (!cl.script.empty()) {
        try {
            script = automation::ReadScriptFile(cl.script);
        } catch (const automation::ScriptError& e) {
            std::cerr << e.what() << "\n";
            return 2;
        }
    }

    const std::filesystem::path assets = FindAssetsRoot(game.name, game.assetsVariable, game.sourceAssets);
    // Made before the world and so released after it: the store is closed while the folder is still ours.
    std::optional<DataFolderLock> folderLock;
    World::Options options;
    options.clock = cl.fixedDt > 0 ? Clock::Fixed(cl.fixedDt) : (script ? Clock::Fixed(1.0 / 60.0) : Clock::Real());
    options.seed = cl.seed;
    options.log.file = cl.logFile;
    options.assetsRoot = assets;
    World world(types, options);
    world.Provide(std::make_unique<Activity>());

    std::vector<FieldOverride> overrides;
    try {
        const auto warn = [&world](const std::string& line) { world.log().Error(line); };
        ConfigValues files;
        for (const auto& file : ConfigFiles(game.name, ProcessEnvironment))
            ReadConfigFile(file, SettingNames(game.settings), files, warn);
        overrides = KnownTypesOnly(SettingOverrides(game.settings, files, cl.settings, warn), types, world.log());
        for (auto& s : cl.sets) overrides.push_back(FieldOverride::Parse(s));
    } catch (const std::invalid_argument& e) {
        std::cerr << game.name << ": " << e.what() << "\n";
        return 2;
    }
    world.SetOverrides(std::move(overrides));

    const std::string sceneFile = cl.scene.empty() ? (assets / "scenes" / (game.defaultScene + ".json")).string() : cl.scene;
    std::string sceneFileName;  // the scene that --scene holds, by its name
    world.SetSceneSource([&](const std::string& name) {
        SceneDocument doc = ReadSceneFile(name == sceneFileName || sceneFileName.empty() ? sceneFile
                                                                                         : (assets / "scenes" / (name + ".json")).string());
        return doc;
    });

    SceneDocument first;
    try {
        first = ReadSceneFile(sceneFile);
        if (first.json.is_object() && first.json.contains("name") && first.json["name"].is_string())
            sceneFileName = first.json["name"].get<std::string>();
    } catch (const SceneError& e) {
        std::cerr << e.what() << "\n";
        return 2;
    }

    try {
        const std::filesystem::path dataDir = ResolveDataFolder(cl.dataDir, game.name);
        EnsureFolder(dataDir);
        folderLock.emplace(dataDir);
        world.Provide(std::make_unique<DataFolderPath>(DataFolderPath{dataDir}));
        // Loading builds the whole scene before anything runs, and nothing is committed to the
        // store before the end of the first frame: a bad scene exits here having written nothing.
        SetUpPrefs(world, Prefs::Open(dataDir / "prefs.sqlite3", [&world](const std::string& line) { world.log().Error(line); }));
        SetUpNetworking(world);
        SetUpEngineModules(world, EngineSetup{cl.headless, cl.window, game.title,
                                              cl.noArtCache ? std::filesystem::path() : ArtDiskCache::DefaultFolder(game.name)});
        if (game.setUpServices) game.setUpServices(world);
        world.LoadSceneNow(first);
    } catch (const SceneError& e) {
        std::cerr << e.what() << "\n";
        return 2;
    } catch (const std::exception& e) {
        std::cerr << game.name << ": " << e.what() << "\n";
        return 2;
    }

    if (script) {
        automation::ScriptRunner runner(world, std::move(*script), std::cout, std::cerr);
        return mainLoop->RunScript(runner);
    }
    FrameStep step(world);
    return mainLoop->Run(step);
}

}  // namespace engine
