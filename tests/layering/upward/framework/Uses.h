#pragma once

#include "ui/toolkit/StyleSheet.h"
