/*
 * Includes StandaloneWindow.h, which includes it back; the guard stops the recursion.
 */
#pragma once

#include "app/standalone/StandaloneWindow.h"
#include "ui/chain/EffectRow.h"

class LibraryWindows;
