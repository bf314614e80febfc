#pragma once

#include "looper/RivettaProcessor.h"

#include <juce_core/juce_core.h>

// Brings a screen's per-track children in line with the processor's track list by index: surplus
// children are deleted from the end, missing ones made at the end, the others re-pointed at the track
// now at their index. With an unchanged count nothing changes. Each track is fetched on its own, under
// the list's lock only for that fetch. makeFor appends a child for a track; removedAt hears of each
// index taken out.
template <typename Child, typename MakeFor, typename RemovedAt>
void followTrackList (RivettaProcessor& processor, juce::OwnedArray<Child>& children, MakeFor&& makeFor, RemovedAt&& removedAt)
{
    const auto n = children.size();
    const auto t = processor.getNumTracks();

    if (t < n)
    {
        for (int i = n - 1; i >= 0; --i)
        {
            if (i < t)
            {
                children.getUnchecked (i)->setPlayer (processor.getTrack (i));
            }
            else
            {
                children.remove (i);
                removedAt (i);
            }
        }
    }
    else if (t > n)
    {
        for (int i = 0; i < t; ++i)
        {
            auto* track = processor.getTrack (i);

            if (i == children.size())
                makeFor (track);

            children.getUnchecked (i)->setPlayer (track);
        }
    }
}
