#pragma once

class EditorRegistry;

// Connects the engine to what surrounds it in the program: the screens (editors, track panels, icons,
// plug-in windows and notices), and the store with the media library behind every processor. It only
// installs hooks, so it makes no shared data, opens no window and sends nothing. The first call wires;
// later ones do nothing. Message thread.
void wireProgram();

// The program's editors and track panels, by processor id, processor name and panel name.
void registerScreens (EditorRegistry& registry);

// What the program does once, after its first main processor is made (standalone or plug-in): the
// style sheet seeded with the looper's colour. (The session report goes when the main editor first
// opens.) Message thread.
void startProgram();
