/*
 * Gathers application, library and toolkit headers before one forward declaration.
 */
#pragma once

#include <app/MySharedData.h>

#include "SamplerPadLook.h"
#include "app/MySharedData.h"
#include "library/LibraryLink.h"
#include "ui/toolkit/StyleSheet.h"

class SamplerPad;
