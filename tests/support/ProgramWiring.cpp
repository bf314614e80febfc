#include "app/AppWiring.h"

#include <gtest/gtest.h>

namespace
{
// The tests above the engine run against the program as it is wired at start: the screens installed
// as the engine's view link and every processor linked to the store and the library.
class ProgramWiringEnvironment : public testing::Environment
{
public:
    void SetUp() override { wireProgram(); }
};

[[maybe_unused]] testing::Environment* const programWiring =
    testing::AddGlobalTestEnvironment (new ProgramWiringEnvironment());
} // namespace
