// TEMPORARY stubs so that the parallel work links; replaced whole.
#include "SorvaneAudioProcessor.h"

void SorvaneAudioProcessor::remixIfIdle() {}
void SorvaneAudioProcessor::setComponentGain (int, float) {}
void SorvaneAudioProcessor::setSoloMode (bool) {}
void SorvaneAudioProcessor::shiftComponent (int, int) {}
void SorvaneAudioProcessor::resetAllTimeShifts() {}
