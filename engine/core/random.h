#pragma once
// Uniform random whole numbers, seedable so tests can fix the draws.
#include <cstdint>
#include <random>

namespace engine {

class Random {
public:
    Random() : engine_(std::random_device{}()) {}
    explicit Random(std::uint64_t seed) : engine_(seed) {}
    void Seed(std::uint64_t seed) { engine_.seed(seed); }
    // A whole number from minInclusive to maxInclusive, each equally likely.
    int RangeInclusive(int minInclusive, int maxInclusive) {
        return std::uniform_int_distribution<int>(minInclusive, maxInclusive)(engine_);
    }

private:
    std::mt19937_64 engine_;
};

}  // namespace engine
