#pragma once

// The application may include every floor below it.
#include "ui/toolkit/StyleSheet.h"

class MySharedData;
