/*
 * Tells whether the track is stacking while it plays.
 */
#include "looper/SamplePlayer.h"

bool SamplePlayer::isStackingWhilePlaying() { return isInState (TrackState::stacking) && isPlaying(); }
