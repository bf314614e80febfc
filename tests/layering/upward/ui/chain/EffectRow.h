#pragma once

// Rooms of the screens' floor include each other.
#include "ui/editor/SamplerPad.h"
#include "../../app/MySharedData.h"

class EffectRow;
