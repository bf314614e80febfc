/*
 * Forward-declares one class without includes, so including it adds nothing else.
 */
#pragma once

class StyleSheet;
