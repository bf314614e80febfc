#pragma once

class PluginEffect;

// What shows a node's processor outside the node: its plug-in windows and the effect rows that embed
// its editor. Both must be gone before the processor is deleted.
namespace ProcessorViews
{
// Closes the processor's windows and lets every registered row that embeds its editor drop it
// (message thread). Nothing when the node holds no processor.
void closeAllFor (PluginEffect& node);
} // namespace ProcessorViews
