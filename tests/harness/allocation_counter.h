#pragma once
// Counts heap allocations made through operator new on the calling thread while a
// CountAllocations is alive. Only a test program that compiles allocation_counter.cpp (which
// replaces the global operator new and delete) counts; link it into no other program.
//
//   engine::test::CountAllocations counting;
//   w.Frames(60);
//   EXPECT_EQ(counting.Count(), 0u);
#include <cstddef>

namespace engine::test {

class CountAllocations {
public:
    CountAllocations();
    ~CountAllocations();
    CountAllocations(const CountAllocations&) = delete;
    CountAllocations& operator=(const CountAllocations&) = delete;

    // Allocations on this thread since construction.
    std::size_t Count() const;

private:
    std::size_t start_;
};

}  // namespace engine::test
