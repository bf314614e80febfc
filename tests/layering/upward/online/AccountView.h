/*
 * Includes LibraryLink.h, which includes it back; the guard ends the loop.
 */
#pragma once

#include "framework/Uses.h"
#include "library/LibraryLink.h"
#include "ui/toolkit/StyleSheet.h"

class AccountView;
