// TEMPORARY request stubs so that the parallel work links; replaced whole.
#include "SorvaneAudioProcessor.h"

void SorvaneAudioProcessor::setPlaying (bool) {}
void SorvaneAudioProcessor::setHostSync (bool) {}
void SorvaneAudioProcessor::setLooping (bool) {}
void SorvaneAudioProcessor::setPlayRange (int, int) {}
void SorvaneAudioProcessor::resetPlayRange (int) {}
void SorvaneAudioProcessor::requestJumpNow (int, bool) {}
void SorvaneAudioProcessor::requestJumpAt (int, int, bool) {}
void SorvaneAudioProcessor::requestJumpOnGrid (float, int, bool) {}
void SorvaneAudioProcessor::setVolumeTarget (float) {}
void SorvaneAudioProcessor::setDryWetTarget (float) {}
void SorvaneAudioProcessor::prepareToPlay (double rate, int blockSize) { sampleRate = rate; lastBlockSize = blockSize; }
void SorvaneAudioProcessor::releaseResources() {}
