/*
 * Names one class and includes nothing, so it depends on nothing.
 */
#pragma once

class Notes;
