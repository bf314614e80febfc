/*
 * Joins the account and library window headers to one forward declaration.
 */
#pragma once

#include "online/AccountView.h"
#include "ui/library/LibraryWindows.h"

class LibraryLink;
