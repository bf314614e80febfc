#pragma once

// app/standalone is the application's floor too.
#include "app/MySharedData.h"
#include "ui/library/LibraryWindows.h"

class StandaloneWindow;
