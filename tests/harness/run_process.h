#pragma once
// Runs a program with arguments (no shell) and collects its exit status and output.
#include <string>
#include <vector>

namespace engine::test {

struct ProcessResult {
    int status = -1;  // exit status, or 128 + signal
    std::string out, err;
};

ProcessResult RunProcess(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv = {});

}  // namespace engine::test
