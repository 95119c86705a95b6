#include "tests/harness/run_process.h"

#include <fstream>
#include <sstream>

#include "tests/harness/child_process.h"
#include "tests/harness/temp_folder.h"

namespace engine::test {

namespace {
std::string ReadAll(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}
}  // namespace

ProcessResult RunProcess(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv) {
    const TempFolder outputs;
    ProcessResult result;
    {
        ChildProcess child(argv, outputs / "out", outputs / "err", extraEnv);
        // A whole-program run in a test ends in seconds; one still running after ten minutes has
        // hung, and is killed (the status stays -1).
        result.status = child.Wait(std::chrono::minutes(10)).value_or(-1);
    }
    result.out = ReadAll(outputs / "out");
    result.err = ReadAll(outputs / "err");
    return result;
}

}  // namespace engine::test
