#pragma once

#include "app/MySharedData.h"

// Benchmarks run inside the private data folder that BenchMain points the program at; holding one of
// these keeps the shared data alive for the benchmark's duration.
struct BenchDataRoot
{
    std::shared_ptr<MySharedData> shared = getSharedData();
};
